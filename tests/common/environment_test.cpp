// The environment's variables: accepted values, defaults, and one-line refusals.
#include "app/common/environment.h"

#include <gtest/gtest.h>

#include <map>

namespace quavel {
namespace {

using Vars = std::map<std::string, std::string>;

// Runs the parser on a map instead of the process environment, so a case sees exactly the
// variables it lists and nothing set in the shell can change a result. The lambda holds vars by
// reference, which is enough because the map outlives the call.
StartResult<Config> Parse(const Vars& vars) {
  return ParseEnvironment([&](std::string_view name) -> std::optional<std::string> {
    // The map's keys are std::string with the default ordering, which has no lookup by
    // string_view, hence the temporary string.
    const auto it = vars.find(std::string(name));
    // Unset and empty must stay apart: a missing name gives nullopt, a name mapped to "" gives an
    // empty string. Without QUAVEL_PORT the base is 0x378, but QUAVEL_PORT set to "" is refused.
    if (it == vars.end()) return std::nullopt;
    return it->second;
  });
}

// A headless run needs a key script; most cases start from this.
Vars Headless(Vars extra) {
  // emplace does nothing when the key is already there, so a case's own value wins over these two.
  // Headless({{"QUAVEL_KEYS", ""}}) therefore still reaches the parser with an empty path.
  extra.emplace("QUAVEL_DISPLAY", "headless");
  extra.emplace("QUAVEL_KEYS", "k.txt");
  return extra;
}

// For cases that must parse. A refusal is recorded as a non-fatal failure that shows its line, and
// a default Config goes back so that the caller's remaining checks still run; those may then fail
// too, and the first message is the one to read.
Config Accepted(const Vars& vars) {
  auto parsed = Parse(vars);
  if (auto* error = std::get_if<Refusal>(&parsed)) {
    ADD_FAILURE() << "refused: " << error->line;
    return Config{};
  }
  return std::get<Config>(parsed);
}

// The counterpart of Accepted: hands back the refusal's text for comparison. An accepted parse is
// recorded as a failure and gives an empty string, so std::get is never tried on the wrong
// alternative.
std::string Refused(const Vars& vars) {
  auto parsed = Parse(vars);
  if (!std::holds_alternative<Refusal>(parsed)) {
    ADD_FAILURE() << "accepted";
    return "";
  }
  return std::get<Refusal>(parsed).line;
}

TEST(Environment, PortValues) {
  const struct {
    const char* value;
    // Here nullopt is an accepted result, a run with no port, and not a refusal as in the clock
    // table further down. The rows also show that letter case is ignored, both in the digits and
    // in the word none.
    std::optional<PortAddress> port;
  } cases[] = {
      {"03BC", 0x3BC}, {"03bc", 0x3BC},        {"0378", 0x378},
      {"0278", 0x278}, {"none", std::nullopt}, {"NONE", std::nullopt},
  };
  for (const auto& c : cases) {
    // Set before Accepted is called, so a failure recorded inside that helper also names the value
    // being tried.
    SCOPED_TRACE(c.value);
    EXPECT_EQ(Accepted(Headless({{"QUAVEL_PORT", c.value}})).portBase, c.port);
  }
}

TEST(Environment, DefaultsOfAHeadlessRun) {
  const Config config = Accepted(Headless({}));
  EXPECT_EQ(config.frontEnd, FrontEndKind::Headless);
  // Comparing with a filled optional also fails when portBase is empty, so this checks both that
  // there is a port and which one.
  EXPECT_EQ(config.portBase, std::optional<PortAddress>(0x378));
  EXPECT_FALSE(config.portDevice.has_value());
  EXPECT_EQ(config.pace, PaceKind::Fast);
  EXPECT_EQ(config.keysPath, std::optional<std::string>("k.txt"));
  // The sound card is the default of both ends, left to its default (so a
  // card that does not open falls back), on the system's default devices.
  EXPECT_EQ(config.receive, ReceiveKind::SoundCard);
  EXPECT_EQ(config.transmit, TransmitKind::SoundCard);
  EXPECT_TRUE(config.receiveDefaulted);
  EXPECT_TRUE(config.transmitDefaulted);
  EXPECT_EQ(config.audioIn, "");
  EXPECT_EQ(config.audioOut, "");
  EXPECT_EQ(config.clockPpm, 0);
}

TEST(Environment, AudioEnds) {
  // A path is expected only where the kind is File; every other kind leaves its path empty. The
  // two ends are parsed independently, which the last two rows show by setting just one of them.
  const struct {
    Vars vars;
    ReceiveKind receive;
    std::string receivePath;
    TransmitKind transmit;
    std::string transmitPath;
    // True only where the variable is unset. The kind alone cannot tell this, as SoundCard results
    // both from naming soundcard and from saying nothing.
    bool receiveDefaulted, transmitDefaulted;
  } cases[] = {
      {{{"QUAVEL_RX", "rec.wav"}, {"QUAVEL_TX", "out.wav"}},
       ReceiveKind::File,
       "rec.wav",
       TransmitKind::File,
       "out.wav",
       false,
       false},
      {{{"QUAVEL_RX", "loopback"}, {"QUAVEL_TX", "none"}},
       ReceiveKind::Loopback,
       "",
       TransmitKind::None,
       "",
       false,
       false},
      {{{"QUAVEL_RX", "silence"}, {"QUAVEL_TX", "tx.flac"}},
       ReceiveKind::Silence,
       "",
       TransmitKind::File,
       "tx.flac",
       false,
       false},
      // Asked for by name: no fallback.
      {{{"QUAVEL_RX", "soundcard"}, {"QUAVEL_TX", "soundcard"}},
       ReceiveKind::SoundCard,
       "",
       TransmitKind::SoundCard,
       "",
       false,
       false},
      // One end left to its default stays the (defaulted) sound card.
      {{{"QUAVEL_RX", "dir/a b.wav"}}, ReceiveKind::File, "dir/a b.wav", TransmitKind::SoundCard, "", false, true},
      {{{"QUAVEL_TX", "none"}}, ReceiveKind::SoundCard, "", TransmitKind::None, "", true, false},
  };
  for (const auto& c : cases) {
    const Config config = Accepted(Headless(c.vars));
    SCOPED_TRACE(c.receivePath + " / " + c.transmitPath);
    EXPECT_EQ(config.receive, c.receive);
    EXPECT_EQ(config.receivePath, c.receivePath);
    EXPECT_EQ(config.transmit, c.transmit);
    EXPECT_EQ(config.transmitPath, c.transmitPath);
    EXPECT_EQ(config.receiveDefaulted, c.receiveDefaulted);
    EXPECT_EQ(config.transmitDefaulted, c.transmitDefaulted);
  }
}

TEST(Environment, SoundCardDevicesAreTakenAsNamed) {
  // The names contain spaces and must arrive whole. They also differ from each other, so swapping
  // input and output would be noticed.
  const Config config = Accepted(Headless(
      {{"QUAVEL_AUDIO_IN", "USB Audio CODEC Analog Mono"}, {"QUAVEL_AUDIO_OUT", "Built-in Audio Analog Stereo"}}));
  EXPECT_EQ(config.audioIn, "USB Audio CODEC Analog Mono");
  EXPECT_EQ(config.audioOut, "Built-in Audio Analog Stereo");
}

// Both ends of the range belong to it: 2000 and -2000 pass, 2001 and -2001 do not. One leading
// sign is allowed, so "+500" gives 500, but a bare sign, a leading space, a fraction or an
// exponent is refused. The eleven-digit value does not fit a 32-bit int and must be refused rather
// than wrapped into range.
TEST(Environment, ClockPpmValues) {
  const struct {
    const char* value;
    std::optional<int> ppm;  // nullopt: refused
  } cases[] = {
      {"0", 0},         {"500", 500}, {"+500", 500}, {"-500", -500}, {"2000", 2000},
      {"-2000", -2000}, {"2001", {}}, {"-2001", {}}, {"", {}},       {"12.5", {}},
      {"1e3", {}},      {"ppm", {}},  {"-", {}},     {" 5", {}},     {"99999999999", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const Vars vars = Headless({{"QUAVEL_CLOCK_PPM", c.value}});
    // Asks whether ppm holds a value, not whether it is nonzero: the row {"0", 0} takes the
    // accepted branch.
    if (c.ppm) {
      EXPECT_EQ(Accepted(vars).clockPpm, *c.ppm);
    } else {
      EXPECT_EQ(Refused(vars),
                "QUAVEL_CLOCK_PPM: \"" + std::string(c.value) + "\" is not a whole number from -2000 to 2000");
    }
  }
}

TEST(Environment, APortDevicePathIsTheRealInterfaceAt0378) {
  // A path fills two fields at once: portDevice keeps the text unchanged, spaces included, and
  // portBase gets the same address as when the variable is unset.
  for (const char* path : {"/dev/parport0", "/dev/parport1", "/tmp/fake port"}) {
    SCOPED_TRACE(path);
    const Config config = Accepted(Headless({{"QUAVEL_PORT", path}}));
    EXPECT_EQ(config.portDevice, std::optional<std::string>(path));
    EXPECT_EQ(config.portBase, std::optional<PortAddress>(0x378));
  }
}

// The rows bypass Headless, since it would settle the choice they test. QUAVEL_DISPLAY decides
// when it is set, even with a display server named. Otherwise a non-empty DISPLAY or
// WAYLAND_DISPLAY gives the window, and an empty DISPLAY counts as none.
TEST(Environment, DisplayChoice) {
  const struct {
    Vars vars;
    FrontEndKind frontEnd;
  } cases[] = {
      {{{"QUAVEL_DISPLAY", "window"}}, FrontEndKind::Window},
      {{{"QUAVEL_DISPLAY", "headless"}, {"QUAVEL_KEYS", "k"}, {"DISPLAY", ":0"}}, FrontEndKind::Headless},
      {{{"DISPLAY", ":0"}}, FrontEndKind::Window},
      {{{"WAYLAND_DISPLAY", "wayland-0"}}, FrontEndKind::Window},
      {{{"QUAVEL_KEYS", "k"}}, FrontEndKind::Headless},
      {{{"QUAVEL_KEYS", "k"}, {"DISPLAY", ""}}, FrontEndKind::Headless},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.vars));
    EXPECT_EQ(Accepted(c.vars).frontEnd, c.frontEnd);
  }
  // The window runs without a key script (keyboard only) or with one.
  EXPECT_FALSE(Accepted({{"QUAVEL_DISPLAY", "window"}}).keysPath.has_value());
  EXPECT_EQ(Accepted({{"QUAVEL_DISPLAY", "window"}, {"QUAVEL_KEYS", "k"}}).keysPath, std::optional<std::string>("k"));
}

TEST(Environment, PaceValues) {
  // Fast is also the default of a headless run, so the realtime line is the one that shows the
  // variable is read.
  EXPECT_EQ(Accepted(Headless({{"QUAVEL_PACE", "fast"}})).pace, PaceKind::Fast);
  EXPECT_EQ(Accepted(Headless({{"QUAVEL_PACE", "realtime"}})).pace, PaceKind::Realtime);
}

// The printer's path as given, unset or empty leaving the default file; the
// statistics file's path as given, none by default.
TEST(Environment, PathValues) {
  EXPECT_EQ(Accepted(Headless({})).printer.path, "lpt1.bin");
  EXPECT_EQ(Accepted(Headless({{"QUAVEL_PRINTER", ""}})).printer.path, "lpt1.bin");
  EXPECT_EQ(Accepted(Headless({{"QUAVEL_PRINTER", "/dev/usb/lp0"}})).printer.path, "/dev/usb/lp0");
  EXPECT_EQ(Accepted(Headless({{"QUAVEL_PRINTER", "spool/page.prn"}})).printer.path, "spool/page.prn");
  EXPECT_EQ(Accepted(Headless({})).statisticsPath, "");
  EXPECT_EQ(Accepted(Headless({{"QUAVEL_STATS", "run/stats.txt"}})).statisticsPath, "run/stats.txt");
}

// Every refusal is one line that names the variable and what it accepts.
TEST(Environment, BadValuesAreRefusedWithOneLine) {
  // Rows about other variables go through Headless, so the display and key script are in order and
  // the row's own variable is the only thing to refuse. A port needs all four digits: "0378" is
  // taken, "378" is not.
  const struct {
    Vars vars;
    std::string line;
  } cases[] = {
      {Headless({{"QUAVEL_PORT", "0999"}}), "QUAVEL_PORT: \"0999\" is not one of 03BC, 0378, 0278, none"},
      {Headless({{"QUAVEL_PORT", "378"}}), "QUAVEL_PORT: \"378\" is not one of 03BC, 0378, 0278, none"},
      {Headless({{"QUAVEL_PORT", ""}}), "QUAVEL_PORT: \"\" is not one of 03BC, 0378, 0278, none"},
      {{{"QUAVEL_DISPLAY", "tty"}}, "QUAVEL_DISPLAY: \"tty\" is not one of window, headless"},
      {Headless({{"QUAVEL_PACE", "slow"}}), "QUAVEL_PACE: \"slow\" is not one of fast, realtime"},
      {Headless({{"QUAVEL_RX", ""}}), "QUAVEL_RX: \"\" is not one of an audio file path, soundcard, loopback, silence"},
      {Headless({{"QUAVEL_TX", ""}}), "QUAVEL_TX: \"\" is not one of an audio file path, soundcard, none"},
      {Headless({{"QUAVEL_AUDIO_IN", ""}}),
       "QUAVEL_AUDIO_IN: \"\" is not a sound card device name (quavel-pic audio lists them)"},
      {Headless({{"QUAVEL_AUDIO_OUT", ""}}),
       "QUAVEL_AUDIO_OUT: \"\" is not a sound card device name (quavel-pic audio lists them)"},
  };
  for (const auto& c : cases) {
    // The whole text is compared, so a new accepted word or a changed wording in the parser must
    // be carried over to these rows.
    EXPECT_EQ(Refused(c.vars), c.line);
  }
}

TEST(Environment, RefusalsWithoutAValueList) {
  const struct {
    Vars vars;
    const char* variable;
    // A fragment the line must contain: the reason a key script is needed, or the quoted value
    // that was refused. The rest of the wording is left free.
    const char* mentions;
  } cases[] = {
      {{{"QUAVEL_DISPLAY", "headless"}}, "QUAVEL_KEYS: ", "headless"},
      {{}, "QUAVEL_KEYS: ", "headless"},  // no display server: headless, which needs keys
      {Headless({{"QUAVEL_KEYS", ""}}), "QUAVEL_KEYS: ", "\"\""},
  };
  for (const auto& c : cases) {
    const std::string line = Refused(c.vars);
    SCOPED_TRACE(line);
    EXPECT_TRUE(line.starts_with(c.variable));
    EXPECT_NE(line.find(c.mentions), std::string::npos);
    // The earlier table fixes each full text and so rules out a line break by itself; here it has
    // to be checked separately.
    EXPECT_EQ(line.find('\n'), std::string::npos);
  }
}

}  // namespace
}  // namespace quavel
