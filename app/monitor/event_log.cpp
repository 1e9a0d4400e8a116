// The event log; see event_log.h.
#include "app/monitor/event_log.h"

#include <cmath>
#include <cstdio>

#include "app/monitor/picture_store.h"

namespace quavel::monitor {

// Formats the monitor's events and writes each as one flushed line, so a reader of the log sees it
// at once. Event picks the form from the style fixed at construction: nothing, padded text, or a
// JSON object whose strings pass through JsonString.
std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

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
    // Pads the kind to 9 columns so the texts line up; the buffer cuts a kind longer than 15
    // characters.
    std::snprintf(kind, sizeof kind, "%-9s", event.c_str());
    out_ << IsoUtc(utc) << "  " << OffsetText(offsetS) << "  " << kind << " " << text << '\n' << std::flush;
    return;
  }
  char offset[32];
  std::snprintf(offset, sizeof offset, "%.3f", offsetS);
  out_ << "{\"utc\":" << JsonString(IsoUtc(utc)) << ",\"offset_s\":" << offset << ",\"event\":" << JsonString(event);
  for (const auto& [key, value] : fields) {
    out_ << "," << JsonString(key) << ":";
    if (const auto* s = std::get_if<std::string>(&value)) {
      out_ << JsonString(*s);
    } else if (const auto* d = std::get_if<double>(&value)) {
      char number[32];
      // JSON has no literal for NaN or infinity, so such a value is written as 0.000.
      std::snprintf(number, sizeof number, "%.3f", std::isfinite(*d) ? *d : 0.0);
      out_ << number;
    } else if (const auto* i = std::get_if<long long>(&value)) {
      out_ << *i;
    } else {
      out_ << (std::get<bool>(value) ? "true" : "false");
    }
  }
  out_ << "}\n" << std::flush;
}

}  // namespace quavel::monitor
