// The calibration-tone screens: the options and sending texts at their
// columns, the keys (lower case too), the data register while the tone sounds
// and after it, and the screens without an interface.
#include "interface/calibration.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "shell/screen_loop.h"
#include "tests/support/probe_port.h"
#include "tests/support/screen_checks.h"
#include "tests/support/test_rig.h"

namespace quavel::test {
namespace {

constexpr std::uint16_t kPort = 0x0378;

// A text printed from column c, as the screen's read-back shows it.
std::string At(int column, const std::string& text) {
  std::string s = std::string(column - 1, ' ') + text;
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

PortAccess W(int offset, PortValue value) { return {PortAccess::Kind::Write, offset, value}; }

// The accesses of the tone-generator preparation, written out by hand.
std::vector<PortAccess> PreparationAccesses() {
  std::vector<PortAccess> accesses{W(0, 0xFF), W(0, 0x00)};
  for (int i = 0; i < 8; ++i) {
    accesses.push_back(W(2, 0x0D));
    accesses.push_back(W(2, 0x0F));
  }
  return accesses;
}

// A program with a scripted interface at 0378h and the given family.
struct PortRig {
  explicit PortRig(const char* family) {
    rig.ports.Attach(kPort, device);
    rig.program.shell.portBase = kPort;
    rig.program.shell.family = family;
  }
  Rig rig;
  ScriptedStatusPort device = ScriptedStatusPort::Sequence({0x00});
};

// Runs the screen; a wait for a key with none left ends it (nullopt).
std::optional<Screen> RunCalibration(Rig& r) {
  try {
    return CalibrationToneScreen(r.program);
  } catch (const KeysExhausted&) {
    return std::nullopt;
  }
}

TEST(CalibrationToneScreen, OptionsScreenShowsFourLinesFromColumn32AndWritesNothing) {
  PortRig t("SSTV");
  EXPECT_EQ(RunCalibration(t.rig), std::nullopt);
  const std::vector<std::string> expected = {
      At(27, "<CALIBRATION TONE OPTIONS>"),
      "",
      "",
      At(32, "<S>ync"),
      "",
      At(32, "<B>lack (QUAVEL)"),
      "",
      At(32, "<W>hite"),
      "",
      At(32, "<Q>uit"),
      "",
      "",
  };
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(t.rig.Row(static_cast<int>(i) + 1), expected[i]) << "row " << i + 1;
  EXPECT_TRUE(t.device.log.empty());
}

struct ToneCase {
  std::u32string key;
  PortValue code;
  std::string line;
  int column;
};

// Keys before the choice that are not listed, the choice, then keys that the
// sending screen swallows while the tone goes on.
void TypeChoice(Rig& r, const std::u32string& choice) {
  r.keyboard.Type(U"xz" + choice + U"bwsx1");
  r.keyboard.PressExtended(ExtendedKey::F1);
}

TEST(CalibrationToneScreen, EachToneShowsItsLineAndHoldsItsCodeUntilQ) {
  const ToneCase cases[] = {
      {U"S", 48, "Sending 1200 Hz (sync) tone", 27},   {U"s", 48, "Sending 1200 Hz (sync) tone", 27},
      {U"B", 89, "Sending 1500 Hz (black) tone", 26},  {U"b", 89, "Sending 1500 Hz (black) tone", 26},
      {U"W", 149, "Sending 2300 Hz (white) tone", 26}, {U"w", 149, "Sending 2300 Hz (white) tone", 26},
  };
  for (const ToneCase& c : cases) {
    SCOPED_TRACE(c.line);
    PortRig waiting("SSTV");
    TypeChoice(waiting.rig, c.key);
    EXPECT_EQ(RunCalibration(waiting.rig), std::nullopt);
    EXPECT_EQ(waiting.rig.Row(4), At(c.column, c.line));
    EXPECT_EQ(waiting.rig.Row(7), At(31, "Key <Q> to quit...."));
    std::vector<PortAccess> sounding = PreparationAccesses();
    sounding.push_back(W(0, c.code));
    EXPECT_EQ(waiting.device.log, sounding);

    // The same keys ended by "q": FFh, then the family menu, not the options.
    PortRig ended("SSTV");
    TypeChoice(ended.rig, c.key);
    ended.rig.keyboard.Type(U"q");
    EXPECT_EQ(RunCalibration(ended.rig), Screen::SstvMenu);
    sounding.push_back(W(0, 0xFF));
    EXPECT_EQ(ended.device.log, sounding);
    EXPECT_TRUE(Blank(ended.rig.Text())) << "the screen is cleared";
  }
}

TEST(CalibrationToneScreen, EndsInTheMenuOfTheFamily) {
  struct Case {
    const char* family;
    Screen menu;
  };
  for (const Case& c : {Case{"FAX", Screen::FaxMenu}, Case{"SSTV", Screen::SstvMenu}}) {
    SCOPED_TRACE(c.family);
    for (const std::u32string keys : {U"Q", U"b?Q"}) {
      PortRig t(c.family);
      t.rig.keyboard.Type(keys);
      EXPECT_EQ(RunCalibration(t.rig), c.menu);
      EXPECT_EQ(t.rig.keyboard.Left(), 0u);
    }
  }
}

TEST(CalibrationToneScreen, QuitOnTheOptionsScreenWritesNothing) {
  for (const std::u32string keys : {U"Q", U"q", U"x?q"}) {
    PortRig t("FAX");
    t.rig.keyboard.Type(keys);
    EXPECT_EQ(RunCalibration(t.rig), Screen::FaxMenu);
    EXPECT_TRUE(t.device.log.empty());
  }
}

TEST(CalibrationToneScreen, FromTheSstvMenuCBQEndsThereWithNoTone) {
  PortRig t("SSTV");
  t.rig.keyboard.Type(U"cBq");
  const Screen chosen = RunScreen(t.rig.program, Screen::SstvMenu);
  ASSERT_EQ(chosen, Screen::CalibrationToneScreen);
  EXPECT_EQ(RunScreen(t.rig.program, chosen), Screen::SstvMenu);
  ASSERT_FALSE(t.device.log.empty());
  EXPECT_EQ(t.device.log.back(), W(0, 0xFF));
}

TEST(CalibrationToneScreen, WithoutAnInterfaceShowsOneLineWaitsForAKeyAndTouchesNoPort) {
  // With portBase 0, any access would land on a device at base 0.
  Rig r;
  auto atZero = ScriptedStatusPort::Sequence({0x00});
  r.ports.Attach(0x0000, atZero);
  r.program.shell.family = "FAX";
  EXPECT_EQ(RunCalibration(r), std::nullopt);
  ExpectOneLine(r, "No Q&J Interface");

  r.keyboard.Type(U"B");
  EXPECT_EQ(RunCalibration(r), Screen::FaxMenu);
  EXPECT_EQ(r.keyboard.Left(), 0u);
  EXPECT_TRUE(atZero.log.empty());
}

}  // namespace
}  // namespace quavel::test
