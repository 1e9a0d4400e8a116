// The line timing of the pulses read: it predicts the next pulse's end from
// ends that keep to one line period, a few of them off, and predicts nothing
// from ends that keep to none, or from old ones.
#include "platform/dsp/line_pulse_timing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace quavel::test {
namespace {

constexpr std::int64_t kLineNs = 267'264'000;  // a fax line: 522 clock periods
constexpr std::int64_t kPulseNs = 4'608'000;

LinePulseTiming Noted(const std::vector<std::int64_t>& ends) {
  LinePulseTiming timing;
  for (const std::int64_t end : ends) timing.NoteEnd(end, kPulseNs);
  return timing;
}

std::vector<std::int64_t> RegularEnds(int count, std::int64_t jitterNs = 0) {
  std::vector<std::int64_t> ends;
  for (int k = 0; k < count; ++k) ends.push_back(1'000'000'000 + k * kLineNs + (k % 2 ? jitterNs : -jitterNs));
  return ends;
}

TEST(LinePulseTiming, PredictsTheNextEndFromRegularEndsWithAFewStrays) {
  std::vector<std::int64_t> ends = RegularEnds(16, 300'000);
  ends[5] += 40'000'000;   // a pulse read 40 ms late
  ends[11] -= 90'000'000;  // a false pulse inside a line
  const LinePulseTiming timing = Noted(ends);
  const auto predicted = timing.PredictedEnd(1'000'000'000 + 16 * kLineNs - 5'000'000);
  ASSERT_TRUE(predicted.has_value());
  EXPECT_NEAR(static_cast<double>(*predicted), static_cast<double>(1'000'000'000 + 16 * kLineNs), 400'000.0);
  EXPECT_EQ(timing.PulseNs(), kPulseNs);
}

TEST(LinePulseTiming, PredictsNothingWithoutOneLinePeriod) {
  struct Case {
    const char* what;
    std::vector<std::int64_t> ends;
    std::int64_t atNs;
  };
  std::vector<std::int64_t> irregular;
  for (int k = 0; k < 16; ++k) irregular.push_back(1'000'000'000 + k * kLineNs + (k * k * 7'000'000) % kLineNs);
  const std::vector<Case> cases{
      {"too few ends", RegularEnds(15), 1'000'000'000 + 15 * kLineNs},
      {"ends that keep to no period", irregular, 1'000'000'000 + 16 * kLineNs},
      {"the last end over 3.5 lines old", RegularEnds(16), 1'000'000'000 + 19 * kLineNs},
  };
  for (const Case& c : cases) EXPECT_FALSE(Noted(c.ends).PredictedEnd(c.atNs).has_value()) << c.what;
}

// Four false pulses two fifths of a line after a true one: a fifth of the
// line period fits every end, the line period only twelve of them. The
// prediction is the line's own, not a point between two pulses.
TEST(LinePulseTiming, TakesTheLinePeriodNotAFractionOfIt) {
  std::vector<std::int64_t> ends = RegularEnds(16);
  for (const int k : {3, 6, 9, 12}) ends[static_cast<std::size_t>(k)] -= 3 * kLineNs / 5;
  std::sort(ends.begin(), ends.end());
  const LinePulseTiming timing = Noted(ends);
  const std::int64_t between = 1'000'000'000 + 15 * kLineNs + 2 * kLineNs / 5;
  const auto predicted = timing.PredictedEnd(between);
  ASSERT_TRUE(predicted.has_value());
  EXPECT_EQ(*predicted, 1'000'000'000 + 15 * kLineNs);
}

}  // namespace
}  // namespace quavel::test
