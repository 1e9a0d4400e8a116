// The small services of the PC besides display, keyboard and ports: the time
// of day, the speaker and the front end's part in engine actions.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace quavel {

struct HourMinute {
  int hour = 0, minute = 0;
  friend bool operator==(const HourMinute&, const HourMinute&) = default;
};

class TimeOfDay {
 public:
  virtual ~TimeOfDay() = default;
  virtual HourMinute Now() = 0;
};

class Speaker {
 public:
  virtual ~Speaker() = default;
  virtual void Beep() = 0;
};

// What kind of engine action runs: the headless front end types its automatic
// "q" only into receptions, and device pacing differs inside actions.
enum class EngineActionKind : std::uint8_t { Reception, Transmission, Redraw };

// The front end's part in an engine action. CallEngine brackets the whole
// action (its key discards included) with these two calls.
class Host {
 public:
  virtual ~Host() = default;
  virtual void EngineActionBegins(EngineActionKind kind) = 0;
  virtual void EngineActionEnds() = 0;
  // A picture was saved under `name` (the front end may tell the operator).
  virtual void Saved(const std::string& /*name*/) {}
};

}  // namespace quavel
