// The JSON log line: the event's fields by name and kind, strings of any
// bytes escaped so that every line parses, numbers that are not whole with
// three decimals.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "app/monitor/event_log.h"

namespace quavel::test {
namespace {

using Json = nlohmann::json;

// Sends one event to a Json-style log over a string stream and returns what was written. The time
// is a fixed second, so the line's "utc" text is known in advance; a caller varies only the fields
// and, if it likes, the offset.
std::string JsonLineOf(const monitor::LogFields& fields, double offsetS = 12.5) {
  std::ostringstream out;
  monitor::EventLog log(out, monitor::LogStyle::Json);
  log.Event(1'800'000'000, offsetS, "saved", "words for people", fields);
  return out.str();
}

TEST(MonitorJsonLog, EveryLineParsesWithItsFieldsInOrder) {
  // The bell has no short JSON escape, unlike the quote, backslash, newline and tab, and the last
  // two bytes are one UTF-8 character. The space after \x07 ends that hex escape.
  const std::string awkward = "quote \" backslash \\ newline \n tab \t bell \x07 \xC3\x84";
  const std::string line = JsonLineOf({{"mode", awkward},
                                       {"pictures", 3LL},
                                       {"partial", true},
                                       {"ppm", -150.0},
                                       {"snr_db", 12.3456},
                                       {"wall_s", std::nan("")}});
  ASSERT_EQ(line.back(), '\n');
  ASSERT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
  const Json parsed = Json::parse(line);
  EXPECT_EQ(parsed["utc"], "2027-01-15T08:00:00Z");
  EXPECT_EQ(parsed["event"], "saved");
  EXPECT_EQ(parsed["mode"], awkward);
  EXPECT_EQ(parsed["pictures"], 3);
  EXPECT_EQ(parsed["partial"], true);
  // The order is checked on the raw text, since a parsed nlohmann object sorts its keys and would
  // read 12.500 and 12.5 alike. rfind from position 0 can match only at the start of the line.
  EXPECT_EQ(line.rfind("{\"utc\":\"2027-01-15T08:00:00Z\",\"offset_s\":12.500,\"event\":\"saved\",\"mode\":", 0), 0u)
      << line;
  // 12.3456 is rounded to 12.346, not cut to 12.345, and NaN, which JSON cannot hold, is written
  // as 0.000. The closing brace in the last text shows that wall_s ends the line.
  for (const char* text : {"\"pictures\":3,", "\"ppm\":-150.000,", "\"snr_db\":12.346,", "\"wall_s\":0.000}"})
    EXPECT_NE(line.find(text), std::string::npos) << text << " in " << line;
}

// A folder's name need not be UTF-8; its line must still parse.
TEST(MonitorJsonLog, BytesThatAreNotUtf8StillMakeALine) {
  // 0xFF and 0xFE never occur in valid UTF-8, and parse throws on invalid bytes. What takes their
  // place is left open: only the text on both sides is checked.
  const std::string line = JsonLineOf({{"png", std::string("rx\xFF\xFE/a.png")}});
  const Json parsed = Json::parse(line);
  const std::string png = parsed["png"];
  EXPECT_EQ(png.rfind("rx", 0), 0u);
  EXPECT_EQ(png.substr(png.size() - 6), "/a.png");
}

// 3723.4 s is 1 h, 2 min and 3.4 s, hence 01:02:03.4. The event name is padded so that the words
// start in a fixed column; the quiet style writes nothing for this same event.
TEST(MonitorJsonLog, TextAndQuietStyles) {
  std::ostringstream text, quiet;
  monitor::EventLog(text, monitor::LogStyle::Text).Event(0, 3723.4, "saved", "Robot 36: rx000001.stv");
  monitor::EventLog(quiet, monitor::LogStyle::Quiet).Event(0, 1, "saved", "anything");
  EXPECT_EQ(text.str(), "1970-01-01T00:00:00Z  01:02:03.4  saved     Robot 36: rx000001.stv\n");
  EXPECT_EQ(quiet.str(), "");
}

}  // namespace
}  // namespace quavel::test
