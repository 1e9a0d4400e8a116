// The sync gate's rule table: every decision names the rule that made it,
// with the value that rule gives; a clean signal and the noise-free
// converter leave every reading to the base span; noise inside a pulse is
// held as sync by the hold rules, and clicks in the picture start no pulse.
#include "platform/dsp/sync_gate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/dsp/discriminator.h"
#include "tests/dsp/tone_window.h"
#include "tests/support/tone_writer.h"

namespace quavel::test {
namespace {

constexpr int kRateHz = 11025;
constexpr std::int64_t kPeriodNs = 512'000;

// Fax-like lines: a 5 ms sync pulse, then the picture's tones.
std::vector<float> Lines(int count) {
  std::vector<ToneSegment> schedule{{1500, 0.05}};
  for (int k = 0; k < count; ++k) {
    schedule.push_back({1200, 0.005});
    for (const double hz : {1500.0, 2300.0, 1900.0, 1700.0, 2100.0}) schedule.push_back({hz, 0.02});
  }
  ToneWriterOptions options;
  options.amplitude = 0.3;
  return SynthesiseTones(schedule, options);
}

void AddNoise(std::vector<float>& x, double fromS, double toS, double rms, unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(0.0, rms);
  for (auto n = static_cast<std::size_t>(fromS * kRateHz);
       n < std::min(x.size(), static_cast<std::size_t>(toS * kRateHz)); ++n)
    x[n] += static_cast<float>(noise(rng));
}

void AddTone(std::vector<float>& x, double fromS, double toS, double peak, unsigned seed) {
  std::mt19937 rng(seed);
  const double phase = std::uniform_real_distribution<double>(0, 2 * std::numbers::pi)(rng);
  for (auto n = static_cast<std::size_t>(fromS * kRateHz);
       n < std::min(x.size(), static_cast<std::size_t>(toS * kRateHz)); ++n)
    x[n] += static_cast<float>(peak * std::cos(2 * std::numbers::pi * 1200 * static_cast<double>(n) / kRateHz + phase));
}

// Every decision once a clock period, from 10 ms in to 10 ms before the end
// (the readings around the audio's edges read the silence beyond).
std::vector<SyncDecision> Decide(std::vector<float> audio, bool robust = true) {
  VectorWindow window(std::move(audio));
  Discriminator converter(kRateHz, robust ? kVideoSpanS : 0.4e-3, robust);
  std::vector<SyncDecision> decisions;
  for (std::int64_t ns = 20 * kPeriodNs; ns < static_cast<std::int64_t>((window.Seconds() - 0.01) * 1e9);
       ns += kPeriodNs)
    decisions.push_back(converter.DecisionAt(DeviceTime(ns), window));
  return decisions;
}

std::set<SyncRule> RulesIn(const std::vector<SyncDecision>& decisions) {
  std::set<SyncRule> rules;
  for (const SyncDecision& d : decisions) rules.insert(d.rule);
  return rules;
}

TEST(SyncGate, EveryRuleHasItsOwnName) {
  std::set<std::string> names;
  for (int k = 0; k < kSyncRules; ++k) names.insert(std::string(SyncRuleName(static_cast<SyncRule>(k))));
  EXPECT_EQ(names.size(), static_cast<std::size_t>(kSyncRules));
  EXPECT_EQ(names.count(""), 0u);
}

TEST(SyncGate, ACleanSignalIsLeftToTheBaseSpan) {
  const std::vector<SyncDecision> decisions = Decide(Lines(12));
  EXPECT_EQ(RulesIn(decisions), (std::set<SyncRule>{SyncRule::Picture, SyncRule::Sync}));
  for (const SyncDecision& d : decisions) EXPECT_EQ(d.value < kSyncLimit, d.rule == SyncRule::Sync);
  // The noise-free converter applies no rule at all.
  EXPECT_EQ(RulesIn(Decide(Lines(3), false)), std::set<SyncRule>{SyncRule::NoiseFree});
  // Silence reads 0, by its own rule.
  for (const SyncDecision& d : Decide(std::vector<float>(kRateHz / 10, 0.0f))) {
    EXPECT_EQ(d.rule, SyncRule::Silence);
    EXPECT_EQ(d.value, 0);
  }
}

TEST(SyncGate, NoiseInsideAPulseIsHeldBySyncRules) {
  // A 20 ms pulse with 3.5 ms of noise 3 dB above the tone in its middle
  // (longer than a click, which the converter blanks before the rules).
  ToneWriterOptions options;
  options.amplitude = 0.3;
  const std::set<SyncRule> holds{SyncRule::SyncAhead, SyncRule::DetectorHolds, SyncRule::DetectorEnds,
                                 SyncRule::Burst,     SyncRule::PulseEnding,   SyncRule::EndAhead};
  int held = 0;
  for (const unsigned seed : {1u, 2u, 3u, 4u}) {
    std::vector<float> x = SynthesiseTones({{1500, 0.05}, {1200, 0.02}, {1500, 0.05}}, options);
    AddNoise(x, 0.058, 0.0615, 0.3, seed);
    const std::vector<SyncDecision> d = Decide(x);
    for (auto k = static_cast<std::size_t>(0.052e9 / kPeriodNs) - 20;
         k < static_cast<std::size_t>(0.068e9 / kPeriodNs) - 20; ++k) {
      EXPECT_LT(d[k].value, kSyncLimit) << "seed " << seed << " at period " << k;
      if (holds.count(d[k].rule)) {
        EXPECT_EQ(d[k].value, kSyncLimit - 1);
        ++held;
      }
    }
  }
  EXPECT_GT(held, 0) << "the noise never pushed a reading above the sync limit";
}

TEST(SyncGate, ClicksInThePictureStartNoPulse) {
  // Bursts of 0.3 ms of the sync tone, twice the tone's level, in a steady
  // light picture (value 200): a low reading there is a click, read as the
  // picture around it. (Bursts of noise the converter blanks before the
  // rules; these carry nothing below the picture's tones.)
  constexpr double kBurstS = 3e-4, kBurstPeak = 0.6;
  std::map<SyncRule, int> seen;
  for (const unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
    ToneWriterOptions options;
    options.amplitude = 0.3;
    std::vector<float> x = SynthesiseTones({{2100, 0.3}}, options);
    for (int k = 0; k < 20; ++k) AddTone(x, 0.02 + 0.013 * k, 0.02 + kBurstS + 0.013 * k, kBurstPeak, seed * 100 + k);
    for (const SyncDecision& d : Decide(x)) {
      ++seen[d.rule];
      EXPECT_GE(d.value, kSyncLimit) << SyncRuleName(d.rule);
      if (d.rule == SyncRule::Click) {
        EXPECT_NEAR(d.value, 200, 10);
      }
    }
  }
  EXPECT_GT(seen[SyncRule::Click], 0);
}

}  // namespace
}  // namespace quavel::test
