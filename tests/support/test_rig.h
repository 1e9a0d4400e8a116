// A program over test doubles: real banks, display and port bus; a keyboard
// fed from a list (or one of the test's own); a settable clock; a speaker and
// host that record calls.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "console/program.h"
#include "platform/platform.h"
#include "tests/support/temp_dir.h"

namespace quavel::test {

// Thrown by FakeKeyboard when the program waits for a key and none is left,
// so a test can run screens until its keys are used up and then look.
struct KeysExhausted {};

class FakeKeyboard : public Keyboard {
 public:
  // Queues keys; each becomes waiting once `afterPolls` further polls have
  // found nothing (0: at once).
  void Type(std::u32string_view text, std::uint64_t afterPolls = 0);
  void Press(Key key, std::uint64_t afterPolls = 0);
  void PressExtended(ExtendedKey key) { Press(Key{0, key}); }
  bool KeyWaiting() override;
  Key TakeKey() override;
  std::uint64_t Polls() const { return polls_; }
  std::size_t Left() const { return keys_.size(); }
  // Empty polls in a row after which a keyboard with no keys left throws
  // KeysExhausted (0 = never throw, report no key for ever).
  std::uint64_t exhaustAfter = 1000;

 private:
  struct Pending {
    Key key;
    std::uint64_t afterPolls;
  };
  std::deque<Pending> keys_;
  std::uint64_t polls_ = 0;
  std::uint64_t emptyRun_ = 0;
};

class FakeTimeOfDay : public TimeOfDay {
 public:
  HourMinute Now() override {
    ++reads;
    return now;
  }
  HourMinute now{12, 0};
  int reads = 0;
};

class FakeSpeaker : public Speaker {
 public:
  void Beep() override { ++beeps; }
  int beeps = 0;
};

class FakeHost : public Host {
 public:
  void EngineActionBegins(EngineActionKind kind) override {
    events.push_back(kind);
    ++depth;
  }
  void EngineActionEnds() override { --depth; }
  std::vector<EngineActionKind> events;
  int depth = 0;
};

// The program over the doubles above, with a keyboard of the test's kind
// (FakeKeyboard's list of keys for most).
template <class Keys>
struct BasicRig {
  Banks banks;
  Display display{banks[kFrameBank]};
  Keys keyboard;
  Ports ports;
  FakeTimeOfDay timeOfDay;
  FakeSpeaker speaker;
  FakeHost host;
  Platform pc{banks, display, keyboard, ports, timeOfDay, speaker, host};
  Program program{pc};

  // The screen's text rows, UTF-8, trailing blanks dropped.
  std::vector<std::string> Text() const { return display.ScreenText(); }
  // 1-based; "" past the end.
  std::string Row(int row) const {
    const auto text = Text();
    if (row < 1 || row > static_cast<int>(text.size())) return "";
    return text[row - 1];
  }
};

using Rig = BasicRig<FakeKeyboard>;

}  // namespace quavel::test
