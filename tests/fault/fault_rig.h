// A program over test doubles whose keyboard hands out keys in steps: each
// time the program has waited long enough with no key left, the test looks at
// the screen and decides what the operator types next (or ends the run).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/program.h"
#include "platform/platform.h"
#include "tests/support/test_rig.h"

namespace quavel::test {

// Thrown by StepKeyboard to end a run once the test has seen enough.
struct RunOver {};

class StepKeyboard : public Keyboard {
 public:
  // Called when the program waits with no key left; returns the next keys,
  // or nullopt to end the run.
  using IdleHandler = std::function<std::optional<std::u32string>()>;
  IdleHandler onIdle;
  // Empty polls in a row that count as waiting for the operator.
  std::uint64_t idlePolls = 64;

  bool KeyWaiting() override;
  Key TakeKey() override;

 private:
  std::deque<char32_t> keys_;
  std::uint64_t emptyRun_ = 0;
};

using FaultRig = BasicRig<StepKeyboard>;

// What the operator saw in one run.
struct Observed {
  std::vector<std::string> failureLines;  // each file-error line shown
  std::vector<std::string> notedLines;    // lines the operation went on after
  std::vector<std::string> finalScreen;   // the screen's text when the run ended
};

// Runs screens from `first`, typing `steps` one at a time whenever the program
// waits. A screen showing a file-error line gets one key and then ends the
// run at the next wait (the screen the program continued at is kept); a line
// holding `goesOnAfter` (when not empty) gets its key and the steps go on.
Observed RunSteps(FaultRig& rig, Screen first, const std::vector<std::u32string>& steps,
                  const std::string& goesOnAfter = {});

// True when `screen` has a row holding `text`.
bool ScreenHas(const std::vector<std::string>& screen, const std::string& text);

}  // namespace quavel::test
