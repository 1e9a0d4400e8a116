// The FSK ID reader on audio made in the test from the published form: the
// call of a clean and a noisy ID, wherever it starts in the search; a broken
// checksum, a missing lead and an ID beyond the search give no call.
#include "colour/fsk_id_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "colour/fsk_id.h"
#include "tests/support/tone_writer.h"
#include "tests/support/vector_window.h"

namespace quavel::colour {
namespace {

using test::ToneSegment;

// Silence, then an ID of `symbols` in the form sent after a picture: 1500 Hz
// 300 ms, 2100 Hz 100 ms, 1900 Hz 22 ms, the symbols, 1900 Hz 100 ms; then
// silence. `lead` false leaves out the 2100 and 1900 Hz lead.
std::vector<ToneSegment> IdSchedule(double silenceS, const std::vector<std::uint8_t>& symbols, bool lead = true) {
  std::vector<ToneSegment> schedule{{0, silenceS}, {1500, 0.300}};
  if (lead) schedule.insert(schedule.end(), {{2100, 0.100}, {1900, 0.022}});
  for (std::uint8_t symbol : symbols)
    for (int b = 0; b < kFskSymbolBits; ++b) schedule.push_back({(symbol >> b) & 1 ? kFskOneHz : kFskZeroHz, 0.022});
  schedule.insert(schedule.end(), {{1900, 0.100}, {0, 0.5}});
  return schedule;
}

std::optional<FskIdHeard> Read(const std::vector<ToneSegment>& schedule, int rate, double snrDb, double fromS,
                               double searchS = kFskIdSearchSeconds) {
  test::VectorWindow window(test::SynthesiseTones(schedule, {rate, 1, 0.4, snrDb, 3}), rate);
  return ReadFskId(window, fromS, searchS);
}

struct Case {
  const char* call;
  int rate;
  double snrDb;  // over the whole band; 0: clean
  double silenceS;
};

TEST(FskIdReader, ReadsTheCallAndWhereItStands) {
  for (const Case c : {Case{"XX9PUB", 8000, 0, 0.2}, Case{"w1aw/p", 11025, 0, 1.7}, Case{"DL0ABCDEFG", 48000, 0, 0.4},
                       Case{"XX9PUB", 11025, 10, 2.5}}) {
    SCOPED_TRACE(std::string(c.call) + " at " + std::to_string(c.rate));
    const auto heard = Read(IdSchedule(c.silenceS, FskIdSymbols(c.call)), c.rate, c.snrDb, 0);
    ASSERT_TRUE(heard);
    std::string upper = c.call;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(heard->call, upper);
    const double startS = c.silenceS + 0.300 + 0.100 + 0.022;
    EXPECT_NEAR(heard->startSeconds, startS, 0.004);
    EXPECT_NEAR(heard->endSeconds, startS + (upper.size() + 3) * 0.132, 0.004);
  }
}

TEST(FskIdReader, RefusesWhatIsNoCheckedIdInTheSearch) {
  std::vector<std::uint8_t> broken = FskIdSymbols("XX9PUB");
  broken.back() ^= 0x04;
  EXPECT_FALSE(Read(IdSchedule(0.2, broken), 11025, 0, 0)) << "checksum";
  EXPECT_FALSE(Read(IdSchedule(0.2, FskIdSymbols("XX9PUB"), false), 11025, 0, 0)) << "no lead";
  EXPECT_FALSE(Read(IdSchedule(3.0, FskIdSymbols("XX9PUB")), 11025, 0, 0, 2.0)) << "beyond the search";
  EXPECT_TRUE(Read(IdSchedule(3.0, FskIdSymbols("XX9PUB")), 11025, 0, 2.0, 2.0)) << "searched from later";
}

}  // namespace
}  // namespace quavel::colour
