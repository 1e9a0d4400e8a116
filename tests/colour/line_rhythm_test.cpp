// The line rhythm detector: every mode known from its sync pulses after a
// few lines, in the sender's own timing and among stray pulses; the nearest
// pairs and the whole multiples told apart; random pulses decide nothing.
#include "colour/line_rhythm.h"

#include <gtest/gtest.h>

#include <random>

namespace quavel::colour {
namespace {

// The two engine modes with syncs that no colour row has (Robot B/W 8 and
// 36, as the engine's mode rows time them).
std::vector<RhythmMode> AllRhythms() {
  std::vector<RhythmMode> modes = ColourRhythms();
  modes.push_back(RhythmMode{2, 66.56, 10, 0, 100});
  modes.push_back(RhythmMode{14, 150.016, 5.12, 0, 240});
  return modes;
}

struct Train {
  double firstSyncS = 3.21;  // the first pulse heard
  double scale = 1.0;        // the sender's clock: its lines this much longer
  double jitterS = 0;        // each pulse's start and length measured this far off at most
  int every = 1;             // every how many lines a pulse is heard (the rest lost)
  int lose = -1;             // one more pulse lost
  bool strays = false;       // short stray pulses among them
};

struct Fed {
  std::optional<RhythmFound> found;
  int pulses = 0;  // of the mode, fed before it was found
};

Fed FeedTrain(LineRhythm& rhythm, const RhythmMode& mode, const Train& t, int lines = 40) {
  std::mt19937 rng(static_cast<unsigned>(mode.visCode + 1));
  std::uniform_real_distribution<double> jitter(-t.jitterS, t.jitterS);
  Fed fed;
  const double lineS = mode.lineMs / 1000 * t.scale;
  for (int line = 0; line < lines && !fed.found; line += t.every) {
    const double at = t.firstSyncS + line * lineS;
    if (t.strays) {
      // A short click between two syncs (shorter than any sync).
      if (auto f = rhythm.Feed(SyncPulse{at - 0.37 * lineS, 0.0015})) fed.found = f;
    }
    if (line == t.lose || fed.found) continue;
    ++fed.pulses;
    fed.found = rhythm.Feed(SyncPulse{at + jitter(rng), mode.syncMs / 1000 * t.scale + jitter(rng)});
  }
  return fed;
}

TEST(LineRhythm, EveryModeFoundAfterAFewLines) {
  const std::vector<RhythmMode> modes = AllRhythms();
  const std::vector<std::pair<const char*, Train>> trains{
      {"clean", {}},
      {"sender 400 ppm slow, timing 0.3 ms", {.scale = 1.0004, .jitterS = 0.0003}},
      {"stray pulses, one sync lost", {.lose = 2, .strays = true}},
  };
  for (const RhythmMode& mode : modes) {
    for (const auto& [what, train] : trains) {
      SCOPED_TRACE("VIS " + std::to_string(mode.visCode) + ", " + what);
      LineRhythm rhythm(modes);
      const Fed fed = FeedTrain(rhythm, mode, train);
      ASSERT_TRUE(fed.found);
      EXPECT_EQ(fed.found->mode.visCode, mode.visCode);
      EXPECT_EQ(fed.pulses, kRhythmDecideLines + 1 - (train.lose >= 0 ? 1 : 0)) << "decided after a few lines";
      EXPECT_EQ(fed.found->linesSeen, kRhythmDecideLines);
      EXPECT_NEAR(fed.found->lineMs, mode.lineMs * train.scale, 0.5);
      // The first line begins its sync's offset before the first pulse.
      EXPECT_NEAR(fed.found->firstLineStartS, train.firstSyncS - mode.syncOffsetMs / 1000, 0.001);
      EXPECT_NEAR(fed.found->lastLineStartS - fed.found->firstLineStartS,
                  kRhythmDecideLines * mode.lineMs / 1000 * train.scale, 0.001);
    }
  }
}

// The pairs nearest in line period and the modes whose line is a whole
// multiple of another's: each found as itself, never as the other.
TEST(LineRhythm, NearPairsAndMultiplesToldApart) {
  const std::vector<RhythmMode> modes = AllRhythms();
  const auto mode = [&](int vis) {
    for (const RhythmMode& m : modes)
      if (m.visCode == vis) return m;
    ADD_FAILURE() << "no mode " << vis;
    return RhythmMode{};
  };
  // Robot 36 / B/W 36, PD 90 / SC2-180, PD 160 / P7, Martin 1 / Scottie 1,
  // P7 / P3 (two lines), Robot 72 / Robot 12 (three) and Robot 36 (two),
  // Robot 24 / Robot B/W 8 (three).
  struct Pair {
    int sent, near;
    // The near mode alone does not take it. Not so where the near mode's
    // line is a multiple of the one sent and their syncs alike: every few
    // pulses fit it too, and only the sent mode, found first, tells.
    bool nearAloneRefuses = true;
  };
  const std::vector<Pair> pairs{{8, 14},   {14, 8},   {99, 55},         {55, 99},  {98, 115},
                                {115, 98}, {44, 60},  {60, 44},         {115, 113}, {113, 115},
                                {12, 0},   {0, 12, false}, {12, 8},     {4, 2},    {2, 4, false}};
  for (const Pair& p : pairs) {
    SCOPED_TRACE("sent VIS " + std::to_string(p.sent) + ", near VIS " + std::to_string(p.near));
    LineRhythm rhythm(modes);
    const Fed fed = FeedTrain(rhythm, mode(p.sent), Train{.jitterS = 0.0003});
    ASSERT_TRUE(fed.found);
    EXPECT_EQ(fed.found->mode.visCode, p.sent);
    LineRhythm onlyNear({mode(p.near)});
    if (p.nearAloneRefuses) {
      EXPECT_FALSE(FeedTrain(onlyNear, mode(p.sent), Train{.jitterS = 0.0003}).found);
    }
  }
}

TEST(LineRhythm, RandomPulsesDecideNothingAndResetForgets) {
  const std::vector<RhythmMode> modes = AllRhythms();
  LineRhythm rhythm(modes);
  std::mt19937 rng(5);
  std::exponential_distribution<double> gap(3.0);  // three pulses a second
  std::uniform_real_distribution<double> length(0.003, 0.025);
  double t = 0;
  for (int i = 0; i < 600; ++i) {
    t += gap(rng);
    EXPECT_FALSE(rhythm.Feed(SyncPulse{t, length(rng)})) << "pulse " << i;
  }
  // Four lines of Martin 1, a Reset, one more: nothing found across it.
  const RhythmMode& martin = *std::find_if(modes.begin(), modes.end(), [](const auto& m) { return m.visCode == 44; });
  LineRhythm fresh(modes);
  for (int line = 0; line < kRhythmDecideLines; ++line)
    EXPECT_FALSE(fresh.Feed(SyncPulse{1 + line * martin.lineMs / 1000, martin.syncMs / 1000}));
  fresh.Reset();
  EXPECT_FALSE(fresh.Feed(SyncPulse{1 + kRhythmDecideLines * martin.lineMs / 1000, martin.syncMs / 1000}));
}

}  // namespace
}  // namespace quavel::colour
