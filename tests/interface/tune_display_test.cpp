// The tune meter: its scale and markers, the converter value read from two
// status nibbles, the bar's row, the key that ends it, the screen without an
// interface, and the bar over the real simulated device fed by a recording.
#include "interface/tune_display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/device/audio_backends.h"
#include "tests/support/probe_port.h"
#include "tests/support/screen_checks.h"
#include "tests/support/test_rig.h"
#include "tests/support/tone_writer.h"

namespace quavel::test {
namespace {

constexpr std::uint16_t kPort = 0x0278;
constexpr int kBarProbeX = 300;  // inside the bar (291..309), off the scale edges

PortAccess W(int offset, PortValue value) { return {PortAccess::Kind::Write, offset, value}; }
PortAccess R(int offset, PortValue value) { return {PortAccess::Kind::Read, offset, value}; }

// The status reads that present converter value `v`: the first read carries
// the low nibble on bits 7..4, the second the high nibble; the low bits of
// both reads are set to show they play no part.
PortValue FirstRead(int v) { return static_cast<PortValue>(((v & 0x0F) << 4) | 0x0F); }
PortValue SecondRead(int v) { return static_cast<PortValue>((v & 0xF0) | 0x0F); }

// A status script presenting values[k] on pass k, the last one for ever.
std::function<PortValue(std::uint64_t)> PassValues(std::vector<int> values) {
  return [values = std::move(values)](std::uint64_t n) {
    const std::size_t pass = std::min<std::size_t>(n / 2, values.size() - 1);
    return n % 2 == 0 ? FirstRead(values[pass]) : SecondRead(values[pass]);
  };
}

struct MeterRig {
  explicit MeterRig(std::function<PortValue(std::uint64_t)> status) : device(std::move(status)) {
    rig.ports.Attach(kPort, device);
    rig.program.shell.portBase = kPort;
    rig.program.shell.family = "SSTV";
  }
  Rig rig;
  ScriptedStatusPort device;
};

// The rows 0..479 of column x lit in colour 15.
std::vector<int> LitRows(const Display& d, int x) {
  std::vector<int> rows;
  for (int y = 0; y < 480; ++y)
    if (d.Dot(x, y) == 15) rows.push_back(y);
  return rows;
}

// Runs the meter for `passes` readings: the key comes after passes - 1 empty
// keyboard tests. Returns the next screen.
Screen RunPasses(Rig& r, int passes, Key key = Key{U'x'}) {
  r.keyboard.Press(key, static_cast<std::uint64_t>(passes - 1));
  return TuneDisplay(r.program);
}

// Runs the meter with no key at all, so the screen stays as the meter drew it.
void RunUntilKeysExhausted(Rig& r) { EXPECT_THROW(TuneDisplay(r.program), KeysExhausted); }

TEST(TuneDisplay, DrawsTheScaleAndTheMarkersPointingAtLevel64) {
  MeterRig t(PassValues({200}));
  RunUntilKeysExhausted(t.rig);
  const Display& d = t.rig.display;
  EXPECT_EQ(d.Mode(), DisplayMode::Vga12h);
  for (int y = 0; y <= 255; ++y) {
    EXPECT_EQ(d.Dot(290, y), 15) << y;
    EXPECT_EQ(d.Dot(310, y), 15) << y;
  }
  EXPECT_EQ(d.Dot(290, 256), 0);
  EXPECT_EQ(d.Dot(310, 256), 0);
  // The markers' vertical sides and a dot halfway along each slanted side.
  for (int y = 54; y <= 74; ++y) {
    EXPECT_EQ(d.Dot(280, y), 15) << y;
    EXPECT_EQ(d.Dot(320, y), 15) << y;
  }
  for (const auto& [x, y] : {std::pair{285, 59}, {285, 69}, {315, 59}, {315, 69}, {289, 63}, {311, 65}})
    EXPECT_EQ(d.Dot(x, y), 15) << x << "," << y;
  EXPECT_EQ(d.Dot(285, 64), 0) << "inside the left marker";
  EXPECT_EQ(d.Dot(279, 64), 0);
  EXPECT_EQ(d.Dot(321, 64), 0);
}

struct NibbleCase {
  PortValue firstRead, secondRead;
  int row;
};

TEST(TuneDisplay, PutsTheBarOnTheRowOfTheConverterValue) {
  const NibbleCase cases[] = {
      {0x00, 0x80, 128}, {0xF7, 0x8F, 143}, {0x00, 0x00, 0},  {0xFF, 0xFF, 255},
      {0x0F, 0x4F, 64},  {0x1F, 0x0F, 1},   {0xA0, 0x30, 58},
  };
  for (const NibbleCase& c : cases) {
    SCOPED_TRACE(c.row);
    MeterRig t([c](std::uint64_t n) { return n % 2 == 0 ? c.firstRead : c.secondRead; });
    RunUntilKeysExhausted(t.rig);
    const Display& d = t.rig.display;
    for (int x = 291; x <= 309; ++x) EXPECT_EQ(d.Dot(x, c.row), 15) << x;
    EXPECT_EQ(d.Dot(290, c.row), 15) << "scale edge";
    EXPECT_EQ(LitRows(d, kBarProbeX), std::vector<int>{c.row});
  }
}

TEST(TuneDisplay, MovesTheBarAndErasesItsOldPlace) {
  const std::vector<int> values{10, 200, 64, 33};
  MeterRig t(PassValues(values));
  EXPECT_EQ(RunPasses(t.rig, static_cast<int>(values.size())), Screen::SstvMenu);
  EXPECT_EQ(t.rig.program.shell.tuneBarLevel, 33);

  // The same readings, stopped with the meter still on the screen.
  MeterRig shown(PassValues(values));
  shown.rig.keyboard.exhaustAfter = static_cast<std::uint64_t>(values.size());
  RunUntilKeysExhausted(shown.rig);
  EXPECT_EQ(LitRows(shown.rig.display, kBarProbeX), std::vector<int>{33});
  EXPECT_EQ(LitRows(shown.rig.display, 291), std::vector<int>{33});
  EXPECT_EQ(LitRows(shown.rig.display, 309), std::vector<int>{33});
}

TEST(TuneDisplay, ReadsTheConverterBackToBackAndNeverWritesTheDataRegister) {
  MeterRig t(PassValues({0x5A, 0xC3}));
  RunPasses(t.rig, 2);
  const std::vector<PortAccess> expected{
      W(2, 0x0E), W(2, 0x0F), R(1, FirstRead(0x5A)), W(2, 0x0B), R(1, SecondRead(0x5A)), W(2, 0x0F),
      W(2, 0x0E), W(2, 0x0F), R(1, FirstRead(0xC3)), W(2, 0x0B), R(1, SecondRead(0xC3)), W(2, 0x0F),
  };
  EXPECT_EQ(t.device.log, expected);
}

TEST(TuneDisplay, AnyKeyEndsItInTheFamilyMenuAndIsTaken) {
  struct Case {
    const char* family;
    Key key;
    Screen menu;
  };
  const Case cases[] = {
      {"FAX", Key{U'x'}, Screen::FaxMenu},     {"FAX", Key{0, ExtendedKey::F1}, Screen::FaxMenu},
      {"SSTV", Key{U'q'}, Screen::SstvMenu},   {"SSTV", Key{0, ExtendedKey::Down}, Screen::SstvMenu},
      {"SSTV", Key{kEnter}, Screen::SstvMenu},
  };
  for (const Case& c : cases) {
    MeterRig t(PassValues({100}));
    t.rig.program.shell.family = c.family;
    EXPECT_EQ(RunPasses(t.rig, 5, c.key), c.menu);
    EXPECT_EQ(t.rig.keyboard.Left(), 0u) << "the key is taken";
    EXPECT_TRUE(LitRows(t.rig.display, 290).empty()) << "the screen is cleared";
  }
}

TEST(TuneDisplay, WithoutAnInterfaceShowsOneLineWaitsForAKeyAndTouchesNoPort) {
  Rig r;
  auto atZero = ScriptedStatusPort::Sequence({0x00});
  r.ports.Attach(0x0000, atZero);
  r.program.shell.family = "FAX";
  EXPECT_THROW(TuneDisplay(r.program), KeysExhausted);
  ExpectOneLine(r, "No Q&J Interface");
  r.keyboard.PressExtended(ExtendedKey::F2);
  EXPECT_EQ(TuneDisplay(r.program), Screen::FaxMenu);
  EXPECT_TRUE(atZero.log.empty());
}

// The converter's published mapping: 65 + 0.225 (f - 1500 Hz), held to 0..255.
int ConverterRow(double frequencyHz) {
  const double v = std::round(65 + 0.225 * (frequencyHz - 1500));
  return static_cast<int>(std::clamp(v, 0.0, 255.0));
}

TEST(TuneDisplay, FollowsARecordingThroughTheSimulatedDevice) {
  TempDir dir;
  const std::vector<double> tonesHz{1200, 1500, 1900, 2300};
  constexpr double kSegmentSeconds = 0.5;
  std::vector<ToneSegment> schedule;
  for (double f : tonesHz) schedule.push_back({f, kSegmentSeconds});
  ASSERT_TRUE(WriteToneWav("tones.wav", schedule));
  EXPECT_EQ(ConverterRow(1200), 0);
  EXPECT_EQ(ConverterRow(2300), 245);

  for (std::size_t i = 0; i < tonesHz.size(); ++i) {
    SCOPED_TRACE(tonesHz[i]);
    InterfaceDevice device(OpenRecording("tones.wav"), MakeNoOutput());
    device.AdvanceTo(DeviceTime::Seconds(kSegmentSeconds * (static_cast<double>(i) + 0.5)));
    Rig r;
    r.ports.Attach(kPort, device);
    r.program.shell.portBase = kPort;
    r.keyboard.exhaustAfter = 200;  // 200 readings, 2.4 ms of device time
    EXPECT_THROW(TuneDisplay(r.program), KeysExhausted);
    const std::vector<int> rows = LitRows(r.display, kBarProbeX);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_NEAR(rows[0], ConverterRow(tonesHz[i]), 1);
    EXPECT_EQ(device.ToneCode(), 0xFF) << "the data register is not touched";
  }
}

}  // namespace
}  // namespace quavel::test
