// The monitor's log: one line per event on standard output, as text or as
// one JSON object a line (--json), or nothing (--quiet). Each line carries
// the UTC time of the event in the recording and its offset in the input.
#pragma once

#include <ctime>
#include <ostream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace quavel::monitor {

using LogValue = std::variant<std::string, double, long long, bool>;
using LogFields = std::vector<std::pair<std::string, LogValue>>;

enum class LogStyle { Text, Json, Quiet };

class EventLog {
 public:
  EventLog(std::ostream& out, LogStyle style) : out_(out), style_(style) {}
  // `event` is the kind ("header", "saved", ...), `text` the line's words for
  // people, `fields` what a JSON line carries besides time, offset and kind.
  void Event(std::time_t utc, double offsetS, const std::string& event, const std::string& text,
             const LogFields& fields = {});

 private:
  std::ostream& out_;
  LogStyle style_;
};

// "01:02:03.4" for 3723.4 seconds.
std::string OffsetText(double seconds);

}  // namespace quavel::monitor
