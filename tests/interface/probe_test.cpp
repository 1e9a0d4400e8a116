// The interface probe: the clock test of one port, the check screen over the
// three printer ports, and the failure screen with its three keys.
#include "interface/probe.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "interface/registers.h"
#include "shell/screen_loop.h"
#include "tests/support/expected_screens.h"
#include "tests/support/probe_port.h"
#include "tests/support/test_rig.h"

namespace quavel {
namespace {

using test::ClockSquareWave;
using test::ClockStuck;
using test::PortAccess;
using test::ScriptedStatusPort;
using StatusScript = std::function<PortValue(std::uint64_t)>;

// The result must be 0 or 1, not the masked value: a status of 08h gives 1 rather than 8.
TEST(ClockBit, IsBitThreeAlone) {
  struct Case {
    std::uint8_t status;
    int bit;
  };
  // F7h has every bit set except bit 3 and must give 0, while 88h shows that a second set bit does
  // not disturb a 1.
  const Case cases[] = {{0x80, 0}, {0x40, 0}, {0x20, 0}, {0x10, 0}, {0xF7, 0},
                        {0x00, 0}, {0x08, 1}, {0x0F, 1}, {0xFF, 1}, {0x88, 1}};
  for (const Case& c : cases) EXPECT_EQ(ClockBit(c.status), c.bit) << std::hex << int{c.status};
}

// Status reads 0..499 answer `firstHalf`, 500 onwards `secondHalf`.
StatusScript Halves(PortValue firstHalf, PortValue secondHalf) {
  // Capturing by value matters because the script is called long after these parameters are gone.
  return [=](std::uint64_t n) { return n < 500 ? firstHalf : secondHalf; };
}

// Every read `value`, except read number `at`, which is `other`.
StatusScript OneRead(PortValue value, std::uint64_t at, PortValue other) {
  return [=](std::uint64_t n) { return n == at ? other : value; };
}

// One status script and the result ProbePort must return for it, 1 for a clock and 0 for none.
struct ProbePortCase {
  const char* name;
  StatusScript status;
  int found;
};

// One high read among 0..499 and one low read among 500..999 are enough. The single-read cases pin
// both sides of the boundary, reads 499 and 500, and the last case shows that read 1000 no longer
// counts.
TEST(ProbePort, FindsTheClockOnlyWhenHighInTheFirstHalfAndLowInTheSecond) {
  const ProbePortCase cases[] = {
      {"stuck at 1", ClockStuck(1), 0},
      {"stuck at 0", ClockStuck(0), 0},
      {"high 500 then low 500", Halves(0x08, 0x00), 1},
      {"low 500 then high 500", Halves(0x00, 0x08), 0},
      // 512 us clock period, 2 us per simulated read: 128 reads high, 128 low.
      {"clock of 256 reads", ClockSquareWave(128), 1},
      {"clock of 2 reads", ClockSquareWave(1), 1},
      {"clock of 998 reads", ClockSquareWave(499), 1},
      {"other bits toggle, bit 3 stays 0", Halves(0xF7, 0x00), 0},
      {"other bits toggle, bit 3 stays 1", Halves(0x0F, 0xF8), 0},
      {"0Fh then F0h", Halves(0x0F, 0xF0), 1},
      {"08h then 80h", Halves(0x08, 0x80), 1},
      {"only the last first-half read is high", OneRead(0x00, 499, 0x08), 1},
      {"only the first second-half read is low", OneRead(0x08, 500, 0x00), 1},
      {"the only high read falls in the second half", OneRead(0x00, 500, 0x08), 0},
      {"the only low read falls in the first half", OneRead(0x08, 499, 0x00), 0},
      {"the only high read comes after 1000 reads", OneRead(0x00, 1000, 0x08), 0},
  };
  for (const ProbePortCase& c : cases) {
    // Each case needs a new device, since the scripts go by the read number and a used device
    // would go on counting from its earlier reads.
    Ports ports;
    ScriptedStatusPort device(c.status);
    ports.Attach(0x0378, device);
    EXPECT_EQ(ProbePort(ports, 0x0378), c.found) << c.name;
  }
}

// The probe must not stop early, neither when a fast clock has already settled the answer nor when
// the line never changes.
TEST(ProbePort, ReadsTheStatusRegisterExactlyAThousandTimesAndWritesNothing) {
  for (const StatusScript& status : {ClockSquareWave(1), ClockStuck(0), ClockStuck(1)}) {
    Ports ports;
    ScriptedStatusPort device(status);
    ports.Attach(0x0278, device);
    ProbePort(ports, 0x0278);
    EXPECT_EQ(device.StatusReads(), 1000u);
    // The log holds writes as well as reads, so a length equal to the number of status reads
    // leaves no room for any other access.
    ASSERT_EQ(device.log.size(), 1000u);
    for (const PortAccess& access : device.log) {
      EXPECT_EQ(access.kind, PortAccess::Kind::Read);
      // Offsets count from the base, so for 0278h the register read is 0279h.
      EXPECT_EQ(access.offset, 1);
    }
  }
}

TEST(ProbePort, AnAddressWithNothingBehindItHasNoInterface) {
  Ports ports;
  EXPECT_EQ(ProbePort(ports, 0x03BC), 0);
}

// A rig with a scripted device at each of the three printer ports.
class ProbeScreen : public ::testing::Test {
 protected:
  // Status scripts for 03BCh, 0378h, 0278h.
  void Plug(StatusScript at3bc, StatusScript at378, StatusScript at278) {
    // The fixture owns the devices because they must outlive this call: the ports use them during
    // the test, and the read counts are checked afterwards.
    devices_[0] = std::make_unique<ScriptedStatusPort>(std::move(at3bc));
    devices_[1] = std::make_unique<ScriptedStatusPort>(std::move(at378));
    devices_[2] = std::make_unique<ScriptedStatusPort>(std::move(at278));
    rig_.ports.Attach(0x03BC, *devices_[0]);
    rig_.ports.Attach(0x0378, *devices_[1]);
    rig_.ports.Attach(0x0278, *devices_[2]);
  }
  // Valid only after Plug, as the pointers are null until then. Index 0 is 03BCh, 1 is 0378h and 2
  // is 0278h.
  ScriptedStatusPort& Device(int index) { return *devices_[index]; }

  static std::string Line(bool found, const char* label) {
    return std::string(label) + (found ? "Q&J Interface" : "No Interface");
  }
  // The check screen for the three results, rows 1..8.
  static std::vector<std::string> CheckScreen(bool at3bc, bool at378, bool at278) {
    // "<QUAVEL PARALLEL PORT CHECK>" has 28 characters: column 40 - 14 = 26.
    return {std::string(25, ' ') + "<QUAVEL PARALLEL PORT CHECK>",
            "",
            "",
            Line(at3bc, "Port 03BCh: "),
            "",
            Line(at378, "Port 0378h: "),
            "",
            Line(at278, "Port 0278h: ")};
  }
  // Screen rows are numbered from 1, so row 1 lands at index 0 of the result.
  std::vector<std::string> Rows(int count) const {
    std::vector<std::string> rows;
    for (int row = 1; row <= count; ++row) rows.push_back(rig_.Row(row));
    return rows;
  }

  test::Rig rig_;
  // Refers into rig_, so it has to be declared after it: members are initialised in the order of
  // their declaration.
  Program& p_ = rig_.program;

 private:
  std::array<std::unique_ptr<ScriptedStatusPort>, 3> devices_;
};

// The ports that have a clock, and the base that must be chosen. The order is 03BCh, 0378h, 0278h
// and a later answer replaces an earlier one, so 03BCh with 0278h gives 0278h.
struct PlugCase {
  const char* name;
  bool at3bc, at378, at278;
  std::uint16_t portBase;
};

TEST_F(ProbeScreen, ShowsEachPortAndTakesTheLastThatAnswers) {
  const PlugCase cases[] = {
      {"0378h only", false, true, false, 0x0378}, {"03BCh and 0278h", true, false, true, 0x0278},
      {"03BCh only", true, false, false, 0x03BC}, {"03BCh and 0378h", true, true, false, 0x0378},
      {"all three", true, true, true, 0x0278},
  };
  for (const PlugCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A rig for each case, in place of the fixture's, keeps the screen, the beeps and the base of
    // one case out of the next.
    test::Rig rig;
    // The silent ports are stuck at 1 or at 0, so both kinds of dead line appear beside a working
    // one.
    std::array<ScriptedStatusPort, 3> devices{ScriptedStatusPort(c.at3bc ? ClockSquareWave(128) : ClockStuck(1)),
                                              ScriptedStatusPort(c.at378 ? ClockSquareWave(128) : ClockStuck(0)),
                                              ScriptedStatusPort(c.at278 ? ClockSquareWave(128) : ClockStuck(1))};
    rig.ports.Attach(0x03BC, devices[0]);
    rig.ports.Attach(0x0378, devices[1]);
    rig.ports.Attach(0x0278, devices[2]);
    EXPECT_EQ(ProbeInterface(rig.program), Screen::MainMenu);
    EXPECT_EQ(rig.program.shell.portBase, c.portBase);
    std::vector<std::string> rows;
    for (int row = 1; row <= 9; ++row) rows.push_back(rig.Row(row));
    std::vector<std::string> expected = CheckScreen(c.at3bc, c.at378, c.at278);
    // Row 9 must be empty: nothing is printed below the last port.
    expected.push_back("");
    EXPECT_EQ(rows, expected);
    // A port that answers does not end the search; the others are still read in full.
    for (const ScriptedStatusPort& device : devices) EXPECT_EQ(device.StatusReads(), 1000u);
    EXPECT_EQ(rig.speaker.beeps, 0);
  }
}

TEST_F(ProbeScreen, NoPortAnsweringLeadsToTheFailureScreen) {
  // Three different ways to fail: stuck high, stuck low, and the two levels in the wrong order.
  Plug(ClockStuck(1), ClockStuck(0), Halves(0x00, 0x08));
  // Starting from a base that is not 0 shows that a failed probe resets it, instead of leaving an
  // old address in use.
  p_.shell.portBase = 0x0378;
  EXPECT_EQ(ProbeInterface(p_), Screen::InterfaceErrorScreen);
  EXPECT_EQ(p_.shell.portBase, 0);
  EXPECT_EQ(Rows(8), CheckScreen(false, false, false));
}

// Plug is not called, so no device stands at the three addresses. ProbeInterface only names the
// failure screen as the next one, which is why the check screen can still be read here.
TEST_F(ProbeScreen, EmptyAddressesReadNoInterface) {
  EXPECT_EQ(ProbeInterface(p_), Screen::InterfaceErrorScreen);
  EXPECT_EQ(Rows(8), CheckScreen(false, false, false));
}

TEST_F(ProbeScreen, ClearsWhatStoodOnTheScreenBefore) {
  Plug(ClockStuck(1), ClockSquareWave(128), ClockStuck(1));
  // Row 20 lies below everything the check screen prints, so only clearing the display can remove
  // this text.
  rig_.display.MoveCursor(20, 5);
  rig_.display.Print("left over");
  ProbeInterface(p_);
  EXPECT_EQ(rig_.Row(20), "");
  EXPECT_EQ(Rows(8), CheckScreen(false, true, false));
}

// The failure screen's 16 rows and the empty row after them.
std::vector<std::string> FailureScreen() {
  std::vector<std::string> rows = test::FailureScreenRows();
  rows.push_back("");
  return rows;
}

TEST_F(ProbeScreen, FailureScreenBeepsOnceAndShowsItsText) {
  rig_.display.Print("left over");
  // The key is queued before the call, because the screen returns only once it has read a deciding
  // key.
  rig_.keyboard.Type(U"Q");
  EXPECT_EQ(InterfaceErrorScreen(p_), Screen::Exit);
  EXPECT_EQ(rig_.speaker.beeps, 1);
  EXPECT_EQ(Rows(17), FailureScreen());
  EXPECT_EQ(rig_.Row(23), "") << "the failure screen shows no clock";
}

// The keys typed in advance and the screen that the first deciding one among them must lead to.
struct FailureKeyCase {
  std::u32string keys;
  Screen next;
};

TEST_F(ProbeScreen, FailureScreenKeysInEitherCase) {
  const FailureKeyCase cases[] = {
      {U"T", Screen::ProbeInterface},
      {U"t", Screen::ProbeInterface},
      {U"C", Screen::MainMenu},
      {U"c", Screen::MainMenu},
      {U"Q", Screen::Exit},
      {U"q", Screen::Exit},
      {U"x1 \r\x1b"
       U"Tc",
       Screen::ProbeInterface},
      {U"aZ9?c", Screen::MainMenu},
  };
  for (const FailureKeyCase& c : cases) {
    test::Rig rig;
    // Set to a real address so that the check after C can tell a reset to 0 from a value that was
    // never touched.
    rig.program.shell.portBase = 0x03BC;
    rig.keyboard.Type(c.keys);
    const Screen next = InterfaceErrorScreen(rig.program);
    EXPECT_EQ(next, c.next);
    // The deciding key is the first of T, C, Q in the list; the rest stay typed.
    const std::size_t decider = c.keys.find_first_of(U"TtCcQq");
    // For the keys x, 1, space, return, escape, T, c the decider is at index 5 of 7, so 7 - 5 - 1
    // = 1 key is left.
    EXPECT_EQ(rig.keyboard.Left(), c.keys.size() - decider - 1);
    if (next == Screen::MainMenu) {
      EXPECT_EQ(rig.program.shell.portBase, 0);
    }
    EXPECT_EQ(rig.Row(1), FailureScreen()[0]) << "the screen stays as it was";
  }
}

// Keys without a character must be taken and passed over; left in the queue, they would keep the
// later c from being reached.
TEST_F(ProbeScreen, FailureScreenIgnoresKeysWithoutACharacter) {
  rig_.keyboard.PressExtended(ExtendedKey::F1);
  rig_.keyboard.PressExtended(ExtendedKey::Up);
  rig_.keyboard.Type(U"c");
  EXPECT_EQ(InterfaceErrorScreen(p_), Screen::MainMenu);
  EXPECT_EQ(rig_.keyboard.Left(), 0u);
}

TEST_F(ProbeScreen, FailureScreenWaitsWhileNoKeyComes) {
  rig_.keyboard.Type(U"q", 5000);
  EXPECT_EQ(InterfaceErrorScreen(p_), Screen::Exit);
  EXPECT_EQ(rig_.speaker.beeps, 1);
  // The key appears after 5000 empty tests, and one more test finds it. The single beep shows that
  // waiting does not repeat the sound.
  EXPECT_GE(rig_.keyboard.Polls(), 5001u);
}

// Each port's clock starts only after its first probe (1000 reads).
StatusScript StartsAfterFirstProbe(bool running) {
  return [running](std::uint64_t n) {
    if (n < 1000 || !running) return PortValue{0x00};
    // The count runs on across probes, so the second probe sees reads 1000..1999. Reads 1024..1151
    // are high (1024 / 128 = 8, even) and fall in its first half; 1500..1535 are low (1500 / 128 =
    // 11, odd) and open its second half, so the clock is found.
    return ((n / 128) % 2 == 0) ? PortValue{0x08} : PortValue{0x00};
  };
}

TEST_F(ProbeScreen, TestAgainProbesAllThreePortsAfresh) {
  Plug(StartsAfterFirstProbe(true), StartsAfterFirstProbe(false), StartsAfterFirstProbe(false));
  // One key is enough: the first probe fails, the failure screen takes the t, and the second probe
  // finds 03BCh.
  rig_.keyboard.Type(U"t");
  // After the new probe the main menu waits for a key that never comes.
  EXPECT_THROW(RunScreens(p_, Screen::ProbeInterface), test::KeysExhausted);
  EXPECT_EQ(rig_.speaker.beeps, 1);
  EXPECT_EQ(p_.shell.portBase, 0x03BC);
  // Two probes of 1000 reads each, also on the ports that stay silent.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Device(i).StatusReads(), 2000u) << "port " << i;
}

TEST_F(ProbeScreen, TestAgainRedrawsTheCheckScreenAndCanFailAgain) {
  Plug(ClockStuck(0), ClockStuck(0), StartsAfterFirstProbe(false));
  rig_.keyboard.Type(U"T");
  // Bounds the unanswered keyboard tests, so that the second wait ends in KeysExhausted.
  rig_.keyboard.exhaustAfter = 1000;
  // The failure screen comes back with a second beep and waits again.
  EXPECT_THROW(RunScreens(p_, Screen::ProbeInterface), test::KeysExhausted);
  EXPECT_EQ(rig_.speaker.beeps, 2);
  EXPECT_EQ(p_.shell.portBase, 0);
  EXPECT_EQ(Rows(17), FailureScreen());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Device(i).StatusReads(), 2000u) << "port " << i;
}

TEST_F(ProbeScreen, QuitLeavesTheFailureScreenOnTheDisplay) {
  Plug(ClockStuck(1), ClockStuck(1), ClockStuck(1));
  rig_.keyboard.Type(U"q");
  // No exception is expected here: Exit ends the screen loop, and it must do so without clearing
  // the display.
  RunScreens(p_, Screen::ProbeInterface);
  EXPECT_EQ(rig_.keyboard.Left(), 0u);
  EXPECT_EQ(Rows(17), FailureScreen());
  EXPECT_EQ(p_.shell.portBase, 0);
}

}  // namespace
}  // namespace quavel
