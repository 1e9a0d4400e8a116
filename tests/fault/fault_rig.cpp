// The stepped keyboard and the run driver of the fault-injection tests.
#include "tests/fault/fault_rig.h"

#include "shell/screen_loop.h"

namespace quavel::test {

namespace {

// The file-error lines the program shows: "Cannot ..." and the working-copy note.
std::optional<std::string> FailureLine(const std::vector<std::string>& screen) {
  for (const std::string& row : screen) {
    const auto start = row.find_first_not_of(' ');
    if (start == std::string::npos) continue;
    const std::string text = row.substr(start);
    if (text.starts_with("Cannot ") || text.starts_with("Invalid file name") || text.starts_with("No working copy")) {
      return text;
    }
  }
  return std::nullopt;
}

}  // namespace

bool StepKeyboard::KeyWaiting() {
  if (!keys_.empty()) {
    emptyRun_ = 0;
    return true;
  }
  if (++emptyRun_ < idlePolls) return false;
  emptyRun_ = 0;
  const std::optional<std::u32string> more = onIdle ? onIdle() : std::nullopt;
  if (!more) throw RunOver{};
  keys_.insert(keys_.end(), more->begin(), more->end());
  return !keys_.empty();
}

Key StepKeyboard::TakeKey() {
  if (keys_.empty()) return Key{};
  const char32_t c = keys_.front();
  keys_.pop_front();
  return Key{c, ExtendedKey::None};
}

Observed RunSteps(FaultRig& rig, Screen first, const std::vector<std::u32string>& steps,
                  const std::string& goesOnAfter) {
  Observed seen;
  std::size_t next = 0;
  bool ending = false;
  std::vector<std::string> notedScreen;  // the screen a noted line was acknowledged on
  rig.keyboard.onIdle = [&]() -> std::optional<std::u32string> {
    if (rig.host.depth > 0) return std::u32string();  // an engine action ends by itself
    const std::vector<std::string> screen = rig.display.ScreenText();
    if (ending) {
      seen.finalScreen = screen;
      return std::nullopt;
    }
    // The dots under a message come back after its key, the text cells
    // keep it: the same screen again is not a new message.
    const auto line = screen == notedScreen ? std::nullopt : FailureLine(screen);
    if (line) {
      if (!goesOnAfter.empty() && line->find(goesOnAfter) != std::string::npos) {
        seen.notedLines.push_back(*line);
        notedScreen = screen;
        return U"x";
      }
      seen.failureLines.push_back(*line);
      ending = true;
      return U"x";  // the key that acknowledges the message
    }
    if (next < steps.size()) return steps[next++];
    seen.finalScreen = screen;
    return std::nullopt;
  };
  try {
    RunScreens(rig.program, first);
  } catch (const RunOver&) {}
  return seen;
}

bool ScreenHas(const std::vector<std::string>& screen, const std::string& text) {
  for (const std::string& row : screen) {
    if (row.find(text) != std::string::npos) return true;
  }
  return false;
}

}  // namespace quavel::test
