// CallEngine for both families: busy marks, key discards inside the host's
// engine-action bracket, the parameter block, what happens without an
// interface, and the silencing after a transmission.
#include "shell/call_engine.h"

#include <gtest/gtest.h>

#include <memory>

#include "display/frames.h"
#include "tests/support/scripted_device.h"
#include "tests/support/test_rig.h"

namespace quavel::test {
namespace {

// A keyboard that notes, at every poll, whether the host was told that an
// engine action runs, and what the SSTV busy mark showed.
class WatchingKeyboard : public Keyboard {
 public:
  WatchingKeyboard(const FakeHost& host, const Display& display) : host_(host), display_(display) {}
  bool KeyWaiting() override {
    ++polls;
    // Depth 1 means exactly one engine action is open, so a poll before, after or in a nested
    // bracket is counted.
    outsideBracket += host_.depth != 1;
    // Overwritten at each poll, so a test sees the mark as it stood at the last one.
    busyMarkSeen = display_.Dot(12, 154).value_or(0);
    return waiting > 0;
  }
  Key TakeKey() override {
    // An empty Key stands for no key, and the count never drops below zero.
    if (waiting == 0) return Key{};
    --waiting;
    return Key{U'x', ExtendedKey::None};
  }
  int waiting = 0;
  int polls = 0;
  int outsideBracket = 0;
  std::uint8_t busyMarkSeen = 0;

 private:
  const FakeHost& host_;
  const Display& display_;
};

// Joins a Rig to its own Program, which differs from the Rig's only in reading the watching
// keyboard. Members are built in declaration order: keys refers to rig, pc to keys, and program to
// pc, so the order must stay.
struct ShellRig {
  // The constructor body runs after all members exist, so device can be attached although it is
  // declared after rig.
  ShellRig() { rig.ports.Attach(0x378, device); }
  // Prepares family, mode and port, and the screen the family's caller draws.
  void Prepare(const std::string& family, std::uint8_t mode, std::uint16_t port) {
    program.shell.family = family;
    program.shell.engineMode = mode;
    program.shell.portBase = port;
    if (family == "FAX") DrawFaxDisplayFrame(program);
    else DrawSstvDisplayFrame(program);
  }
  Rig rig;
  ScriptedDevice device;
  WatchingKeyboard keys{rig.host, rig.display};
  Platform pc{rig.banks, rig.display, keys, rig.ports, rig.timeOfDay, rig.speaker, rig.host};
  Program program{pc};
};

class CallEngineTest : public ::testing::Test {
 protected:
  std::unique_ptr<ShellRig> r = std::make_unique<ShellRig>();
  // Must follow r, which it dereferences while being initialised.
  Rig& rig = r->rig;
};

TEST_F(CallEngineTest, NoInterfaceFaxActionsGoBackThroughTheFamilyEntry) {
  for (const std::uint8_t mode : {1, 2, 5, 6, 3}) {
    auto s = std::make_unique<ShellRig>();
    ScriptedDevice atZero;
    s->rig.ports.Attach(0, atZero);  // would see any register access
    // A marker pattern: byte 0 would hold the mode had the parameter block been filled in, as the
    // redraw test shows with its 4.
    s->rig.banks[kParamBank].fill(0xEE);
    s->Prepare("FAX", mode, 0);
    s->keys.waiting = 3;
    EXPECT_EQ(CallEngine(s->program), Screen::FaxFamilyEntry) << int(mode);
    EXPECT_EQ(s->rig.banks[kParamBank][0], 0xEE);  // the engine was not called
    EXPECT_EQ(atZero.Ticks(), 0);
    EXPECT_EQ(s->rig.Row(23).substr(0, 12), "** ACTIVE **");
    EXPECT_EQ(s->keys.waiting, 0);
    // The host is told of the action even though the engine never runs, and depth 0 shows the
    // bracket was closed again.
    EXPECT_EQ(s->rig.host.events.size(), 1u);
    EXPECT_EQ(s->rig.host.depth, 0);
  }
}

TEST_F(CallEngineTest, NoInterfaceRedrawRunsAndContinuesInTheCommandLoop) {
  // Each byte holds two dots, high nibble on the left: B4h gives Bh at column 128 and 4h at 129.
  rig.banks[kFaxBankLow].fill(0xB4);
  r->Prepare("FAX", 4, 0);
  EXPECT_EQ(CallEngine(r->program), Screen::FaxCommandLoop);
  EXPECT_EQ(rig.display.Dot(128, 10), 0xB);
  EXPECT_EQ(rig.display.Dot(129, 10), 0x4);
  EXPECT_EQ(rig.banks[kParamBank][0], 4);
  EXPECT_EQ(rig.banks[kParamBank][1], 0);
  EXPECT_EQ(rig.banks[kParamBank][2], 0);
  EXPECT_EQ(rig.Row(23), "** COMMAND **");
  ASSERT_EQ(rig.host.events.size(), 1u);
  EXPECT_EQ(rig.host.events[0], EngineActionKind::Redraw);
}

TEST_F(CallEngineTest, ParamBlockAndDiscardsInsideTheBracket) {
  r->Prepare("FAX", 9, 0x378);
  r->keys.waiting = 8;
  EXPECT_EQ(CallEngine(r->program), Screen::FaxCommandLoop);
  // The port base is stored low byte first: 378h becomes 78h, then 03h.
  EXPECT_EQ(rig.banks[kParamBank][1], 0x78);
  EXPECT_EQ(rig.banks[kParamBank][2], 0x03);
  EXPECT_EQ(r->device.strobePeriods.size(), 1u);  // mode 9 ran
  EXPECT_EQ(r->keys.waiting, 0);                  // none reached the shell
  // Guards the next check, which would pass trivially if the keyboard were never polled.
  EXPECT_GE(r->keys.polls, 5);
  EXPECT_EQ(r->keys.outsideBracket, 0);
  EXPECT_EQ(rig.host.depth, 0);
  ASSERT_EQ(rig.host.events.size(), 1u);
  EXPECT_EQ(rig.host.events[0], EngineActionKind::Reception);
  EXPECT_TRUE(r->device.dataWrites.empty());  // no silencing after a reception
}

TEST_F(CallEngineTest, TransmissionsEndWithToneOff) {
  struct Case {
    std::string family;
    std::uint8_t mode;
    Screen next;
  };
  for (const Case& c : {Case{"FAX", 3, Screen::FaxCommandLoop}, Case{"SSTV", 20, Screen::SstvCommandLoop},
                        Case{"SSTV", 21, Screen::SstvCommandLoop}}) {
    // A fresh rig for each case keeps device writes and host events from adding up across the
    // loop.
    auto s = std::make_unique<ShellRig>();
    s->Prepare(c.family, c.mode, 0x378);
    EXPECT_EQ(CallEngine(s->program), c.next);
    // Stops the test here when nothing was written, since back() on an empty container is
    // undefined.
    ASSERT_FALSE(s->device.dataWrites.empty());
    // Only the last write counts; whatever the transmission sent before it is left open.
    EXPECT_EQ(s->device.dataWrites.back().value, 0xFF) << int(c.mode);
    ASSERT_EQ(s->rig.host.events.size(), 1u);
    EXPECT_EQ(s->rig.host.events[0], EngineActionKind::Transmission);
    EXPECT_EQ(s->keys.outsideBracket, 0);
  }
}

TEST_F(CallEngineTest, SstvBusyMarkDuringTheActionThenCleared) {
  r->Prepare("SSTV", 9, 0x378);  // one sample: a short action
  EXPECT_EQ(CallEngine(r->program), Screen::SstvCommandLoop);
  EXPECT_EQ(r->keys.busyMarkSeen, 40);
  // The whole 7 by 7 box must be cleared, not just its centre dot (12, 154) that the keyboard
  // watches.
  for (int y = 151; y <= 157; ++y)
    for (int x = 9; x <= 15; ++x) ASSERT_EQ(rig.display.Dot(x, y), 0);
  EXPECT_EQ(r->device.strobePeriods.size(), 1u);
}

TEST_F(CallEngineTest, SstvWithoutAnInterfaceGoesToTheMenu) {
  rig.banks[kParamBank].fill(0xEE);
  r->Prepare("SSTV", 21, 0);
  EXPECT_EQ(CallEngine(r->program), Screen::SstvMenu);
  EXPECT_EQ(rig.banks[kParamBank][0], 0xEE);
  // On this path the busy mark is still on the screen when CallEngine returns, unlike after an
  // action that ran.
  EXPECT_EQ(rig.display.Dot(12, 154), 40);
  EXPECT_TRUE(r->device.dataWrites.empty());
}

}  // namespace
}  // namespace quavel::test
