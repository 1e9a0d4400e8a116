// The event log; see event_log.h.
//
// A JSON line is an object of the event's fields in the order given: time,
// offset and kind first. Its numbers that are not whole are written with
// three decimals ("offset_s":12.500), as readers of the log have always had
// them; the library writes everything else (names, strings, whole numbers
// and booleans).
#include "app/monitor/event_log.h"

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "app/monitor/picture_store.h"
#include "platform/terminal_text.h"

namespace quavel::monitor {

namespace {

using Json = nlohmann::ordered_json;

// A value as the library writes it; bytes that are not UTF-8 (a folder's
// name) become U+FFFD rather than an invalid line.
std::string Dumped(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string ThreeDecimals(double value) {
  char number[32];
  std::snprintf(number, sizeof number, "%.3f", std::isfinite(value) ? value : 0.0);
  return number;
}

std::string JsonLine(const Json& object) {
  std::string line = "{";
  for (const auto& [key, value] : object.items()) {
    if (line.size() > 1) line += ',';
    line += Dumped(key) + ':' + (value.is_number_float() ? ThreeDecimals(value.get<double>()) : Dumped(value));
  }
  return line + '}';
}

}  // namespace

std::string OffsetText(double seconds) {
  const long tenths = std::lround(std::max(0.0, seconds) * 10);
  char text[32];
  // Rounding to tenths before splitting lets carries run through: 59.96 s is 600 tenths and prints
  // 00:01:00.0, not 60.0 seconds.
  std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld.%ld", tenths / 36000, tenths / 600 % 60, tenths / 10 % 60,
                tenths % 10);
  return text;
}

void EventLog::Event(std::time_t utc, double offsetS, const std::string& event, const std::string& text,
                     const LogFields& fields) {
  if (style_ == LogStyle::Quiet) return;
  if (style_ == LogStyle::Text) {
    char kind[16];
    std::snprintf(kind, sizeof kind, "%-9s", event.c_str());
    // File names and hook errors may hold control characters: shown escaped.
    out_ << IsoUtc(utc) << "  " << OffsetText(offsetS) << "  " << kind << " " << EscapeControls(text) << '\n'
         << std::flush;
    return;
  }
  Json line{{"utc", IsoUtc(utc)}, {"offset_s", offsetS}, {"event", event}};
  for (const auto& field : fields) std::visit([&](const auto& v) { line[field.first] = v; }, field.second);
  out_ << JsonLine(line) << '\n' << std::flush;
}

}  // namespace quavel::monitor
