// The keying variables: each QUAVEL_PTT form and the Hamlib rig and
// configuration it stands for (serial, CM108 and GPIO keying cannot be tried
// without the hardware, so what is handed to Hamlib is checked here), the
// times and their ranges, and one-line refusals.
#include "app/common/ptt_environment.h"

#include <gtest/gtest.h>

#include <map>

namespace quavel {
namespace {

using Vars = std::map<std::string, std::string>;
using Conf = std::vector<std::pair<std::string, std::string>>;

// Only the names in the map are set, and nullopt for the others is what lets the parser apply its
// defaults, so a case can set one keying variable and leave the rest out.
StartResult<PttSettings> Parse(const Vars& vars) {
  return ParsePttEnvironment([&](std::string_view name) -> std::optional<std::string> {
    const auto it = vars.find(std::string(name));
    if (it == vars.end()) return std::nullopt;
    return it->second;
  });
}

TEST(PttEnvironment, EachFormBuildsItsRig) {
  const struct {
    const char* value;
    // Hamlib's model number. Model 2 is its client for a rigctld server and model 1 its dummy rig,
    // used by the forms that key a line without controlling a radio. The cat form carries its own
    // number.
    int model;
    // A vector of pairs, so the comparison covers order as well as content: with a speed given,
    // serial_speed stands between rig_pathname and ptt_type.
    Conf conf;
    const char* what;
    const char* device;  // the device file that must exist ("": none)
  } cases[] = {
      {"rigctld", 2, {{"rig_pathname", "localhost:4532"}}, "rigctld at localhost:4532", ""},
      {"RIGCTLD:shack", 2, {{"rig_pathname", "shack:4532"}}, "rigctld at shack:4532", ""},
      {"rigctld:127.0.0.1:4575", 2, {{"rig_pathname", "127.0.0.1:4575"}}, "rigctld at 127.0.0.1:4575", ""},
      {"cat:3073:/dev/ttyUSB0",
       3073,
       {{"rig_pathname", "/dev/ttyUSB0"}, {"ptt_type", "RIG"}},
       "rig model 3073 on /dev/ttyUSB0", "/dev/ttyUSB0"},
      {"cat:1035:/dev/ttyUSB1:38400",
       1035,
       {{"rig_pathname", "/dev/ttyUSB1"}, {"serial_speed", "38400"}, {"ptt_type", "RIG"}},
       "rig model 1035 on /dev/ttyUSB1", "/dev/ttyUSB1"},
      // A device path with colons of its own keeps them.
      {"cat:1035:/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0:9600",
       1035,
       {{"rig_pathname", "/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0"},
        {"serial_speed", "9600"},
        {"ptt_type", "RIG"}},
       "rig model 1035 on /dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0", "/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0"},
      {"rts:/dev/ttyUSB0", 1, {{"ptt_type", "RTS"}, {"ptt_pathname", "/dev/ttyUSB0"}}, "the RTS line of /dev/ttyUSB0", "/dev/ttyUSB0"},
      {"dtr:/dev/ttyS0", 1, {{"ptt_type", "DTR"}, {"ptt_pathname", "/dev/ttyS0"}}, "the DTR line of /dev/ttyS0", "/dev/ttyS0"},
      // Hamlib numbers the CM108's GPIO bits from 0: GPIO 3 is bit 2.
      {"cm108:/dev/hidraw0",
       1,
       {{"ptt_type", "CM108"}, {"ptt_pathname", "/dev/hidraw0"}, {"ptt_bitnum", "2"}},
       "GPIO 3 of the CM108 interface /dev/hidraw0", "/dev/hidraw0"},
      {"cm108:/dev/hidraw2:4",
       1,
       {{"ptt_type", "CM108"}, {"ptt_pathname", "/dev/hidraw2"}, {"ptt_bitnum", "3"}},
       "GPIO 4 of the CM108 interface /dev/hidraw2", "/dev/hidraw2"},
      {"gpio:17", 1, {{"ptt_type", "GPIO"}, {"ptt_pathname", "17"}}, "GPIO line 17", ""},
      {"gpion:529", 1, {{"ptt_type", "GPION"}, {"ptt_pathname", "529"}}, "GPIO line 529 (active low)", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    auto parsed = Parse({{"QUAVEL_PTT", c.value}});
    // Stops at the first refused form, because std::get<PttSettings> below would throw on a
    // refusal. The streamed std::get<Refusal> is evaluated only when the assertion fails, so it
    // does not throw for accepted forms.
    ASSERT_TRUE(std::holds_alternative<PttSettings>(parsed)) << std::get<Refusal>(parsed).line;
    const auto& rig = std::get<PttSettings>(parsed).rig;
    // Must come before the checks below, since using -> on an empty optional is undefined.
    ASSERT_TRUE(rig.has_value());
    EXPECT_EQ(rig->model, c.model);
    // For the cat form with a by-path device, the text after the last colon, 9600, becomes
    // serial_speed and the earlier colons stay in rig_pathname. A rigctld value without a port
    // gets 4532, and one without a host gets localhost.
    EXPECT_EQ(rig->conf, c.conf);
    EXPECT_EQ(rig->what, c.what);
    // Empty for rigctld, which is reached by network address, and for the GPIO forms, whose 17 or
    // 529 is a line number and not a file to look for.
    EXPECT_EQ(rig->device, c.device);
  }
}

TEST(PttEnvironment, DefaultsAndTheTimesRanges) {
  // Unset and "none" must give the same result: no rig, yet both times still filled in.
  for (const Vars& vars : {Vars{}, Vars{{"QUAVEL_PTT", "none"}}}) {
    auto parsed = Parse(vars);
    ASSERT_TRUE(std::holds_alternative<PttSettings>(parsed));
    const auto& settings = std::get<PttSettings>(parsed);
    EXPECT_FALSE(settings.rig.has_value());
    // 50,000 microseconds is 50 ms, the figure the settings listing prints as the default of
    // QUAVEL_PTT_TAIL_MS.
    EXPECT_EQ(settings.tail, DeviceTime::Microseconds(50'000));
    EXPECT_EQ(settings.limit, DeviceTime::Seconds(300.0));
  }
  const struct {
    const char* tail;
    const char* limit;
    // Expected values in the variables' own units, scaled to microseconds in the checks. A limit
    // of 3600 s becomes 3,600,000,000, more than a signed 32-bit integer holds, so these are
    // 64-bit.
    std::int64_t tailMs, limitS;
  } edges[] = {{"0", "10", 0, 10}, {"1000", "3600", 1000, 3600}, {"120", "45", 120, 45}};
  // The first two rows are the lowest and highest values allowed, both included, and a tail of 0
  // is a real setting rather than a request for the default. QUAVEL_PTT stays unset, so the times
  // are read even when nothing is keyed.
  for (const auto& e : edges) {
    auto parsed = Parse({{"QUAVEL_PTT_TAIL_MS", e.tail}, {"QUAVEL_PTT_LIMIT_S", e.limit}});
    ASSERT_TRUE(std::holds_alternative<PttSettings>(parsed)) << std::get<Refusal>(parsed).line;
    EXPECT_EQ(std::get<PttSettings>(parsed).tail, DeviceTime::Microseconds(e.tailMs * 1000));
    EXPECT_EQ(std::get<PttSettings>(parsed).limit, DeviceTime::Microseconds(e.limitS * 1'000'000));
  }
}

TEST(PttEnvironment, BadValuesAreOneLineNamingTheVariable) {
  // Built from the parser's own constant, so adding a form does not mean editing the rows. The
  // ranges of the two times are spelled out below and do have to be kept in step.
  const std::string forms = std::string(" is not one of ") + kPttForms;
  // The rows probe each field just outside what it takes: network ports 0 and 65536, rig model 0,
  // CM108 pins 0 and 9, and a serial speed of 12345. Others leave a required part empty, add an
  // argument to none, or put letters after a number, as in 45x and 17a, which must not be read as
  // 45 and 17.
  const struct {
    Vars vars;
    std::string line;
  } cases[] = {
      {{{"QUAVEL_PTT", ""}}, "QUAVEL_PTT: \"\"" + forms},
      {{{"QUAVEL_PTT", "vox"}}, "QUAVEL_PTT: \"vox\"" + forms},
      {{{"QUAVEL_PTT", "none:1"}}, "QUAVEL_PTT: \"none:1\"" + forms},
      {{{"QUAVEL_PTT", "rigctld:"}}, "QUAVEL_PTT: \"rigctld:\"" + forms},
      {{{"QUAVEL_PTT", "rigctld:host:0"}}, "QUAVEL_PTT: \"rigctld:host:0\"" + forms},
      {{{"QUAVEL_PTT", "rigctld:host:65536"}}, "QUAVEL_PTT: \"rigctld:host:65536\"" + forms},
      {{{"QUAVEL_PTT", "rigctld:host:45x"}}, "QUAVEL_PTT: \"rigctld:host:45x\"" + forms},
      {{{"QUAVEL_PTT", "cat"}}, "QUAVEL_PTT: \"cat\"" + forms},
      {{{"QUAVEL_PTT", "cat:/dev/ttyUSB0"}}, "QUAVEL_PTT: \"cat:/dev/ttyUSB0\"" + forms},
      {{{"QUAVEL_PTT", "cat:0:/dev/ttyUSB0"}}, "QUAVEL_PTT: \"cat:0:/dev/ttyUSB0\"" + forms},
      {{{"QUAVEL_PTT", "cat:3073:"}}, "QUAVEL_PTT: \"cat:3073:\"" + forms},
      {{{"QUAVEL_PTT", "cat:3073:/dev/ttyUSB0:12345"}}, "QUAVEL_PTT: \"cat:3073:/dev/ttyUSB0:12345\"" + forms},
      {{{"QUAVEL_PTT", "rts"}}, "QUAVEL_PTT: \"rts\"" + forms},
      {{{"QUAVEL_PTT", "dtr:"}}, "QUAVEL_PTT: \"dtr:\"" + forms},
      {{{"QUAVEL_PTT", "cm108:/dev/hidraw0:0"}}, "QUAVEL_PTT: \"cm108:/dev/hidraw0:0\"" + forms},
      {{{"QUAVEL_PTT", "cm108:/dev/hidraw0:9"}}, "QUAVEL_PTT: \"cm108:/dev/hidraw0:9\"" + forms},
      {{{"QUAVEL_PTT", "cm108::3"}}, "QUAVEL_PTT: \"cm108::3\"" + forms},
      {{{"QUAVEL_PTT", "gpio:"}}, "QUAVEL_PTT: \"gpio:\"" + forms},
      {{{"QUAVEL_PTT", "gpio:-4"}}, "QUAVEL_PTT: \"gpio:-4\"" + forms},
      {{{"QUAVEL_PTT", "gpion:17a"}}, "QUAVEL_PTT: \"gpion:17a\"" + forms},
      {{{"QUAVEL_PTT_TAIL_MS", "1001"}}, "QUAVEL_PTT_TAIL_MS: \"1001\" is not a whole number from 0 to 1000"},
      {{{"QUAVEL_PTT_TAIL_MS", "-1"}}, "QUAVEL_PTT_TAIL_MS: \"-1\" is not a whole number from 0 to 1000"},
      {{{"QUAVEL_PTT_TAIL_MS", ""}}, "QUAVEL_PTT_TAIL_MS: \"\" is not a whole number from 0 to 1000"},
      {{{"QUAVEL_PTT_LIMIT_S", "9"}}, "QUAVEL_PTT_LIMIT_S: \"9\" is not a whole number from 10 to 3600"},
      {{{"QUAVEL_PTT_LIMIT_S", "3601"}}, "QUAVEL_PTT_LIMIT_S: \"3601\" is not a whole number from 10 to 3600"},
      {{{"QUAVEL_PTT_LIMIT_S", "2.5"}}, "QUAVEL_PTT_LIMIT_S: \"2.5\" is not a whole number from 10 to 3600"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    auto parsed = Parse(c.vars);
    // Has to be fatal: if a bad value were accepted, the std::get<Refusal> that follows would
    // throw instead of reporting a failed check.
    ASSERT_TRUE(std::holds_alternative<Refusal>(parsed));
    EXPECT_EQ(std::get<Refusal>(parsed).line, c.line);
  }
}

}  // namespace
}  // namespace quavel
