// The sender's audio, measured on the samples: line syncs against the
// mode's timing over whole pictures, phase continuity, the header's bits,
// FSK ID, Morse and VOX tones, the level map.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "colour/colour_modes.h"
#include "colour/fm_synth.h"
#include "colour/fsk_id.h"
#include "colour/grey_modes.h"
#include "colour/transmission.h"
#include "tests/support/tone_measure.h"

namespace quavel::colour {
namespace {

using test::StrongestOf;
using test::ToneEdge;
using test::ToneLevel;
using test::ZeroCrossings;

constexpr double kAmplitude = 0.5;

const ColourMode& ModeOf(int vis) { return *SendableModeOfVis(vis); }

ColourPicture Flat(const ColourMode& mode, Rgb c) {
  ColourPicture p = ColourPicture::Black(mode.width, mode.height);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) p.Set(x, y, c);
  return p;
}

ColourPicture Noise(const ColourMode& mode, unsigned seed) {
  std::mt19937 rng(seed);
  ColourPicture p = ColourPicture::Black(mode.width, mode.height);
  for (auto& v : p.rgb) v = static_cast<std::uint8_t>(rng() & 0xFF);
  return p;
}

struct Sent {
  Transmission plan;
  std::vector<float> samples;
};

Sent Send(const ColourMode& mode, const ColourPicture& picture, int rate, const SendOptions& options = {}) {
  Sent s{BuildTransmission(mode, picture, options), {}};
  s.samples = Synthesise(s.plan.tones, rate, kAmplitude);
  return s;
}

// ---- Line timing over whole pictures --------------------------------------

struct TimingCase {
  int vis;
  int rate;
};

class SyncTiming : public ::testing::TestWithParam<TimingCase> {};

// Every line's sync edge (from the black before it to 1200 Hz) measured on
// the audio; a straight line through them has the mode's period within
// 1 ppm, and no edge is off that line by more than a sample.
TEST_P(SyncTiming, EveryLineSyncLiesOnTheModesPeriodWithinOnePpmAndOneSample) {
  const auto [vis, rate] = GetParam();
  const ColourMode& mode = ModeOf(vis);
  // Black where the sync's neighbours are (Martin's red and porch, Scottie's
  // blue, PD's second row), green noise on even rows elsewhere.
  ColourPicture picture = ColourPicture::Black(mode.width, mode.height);
  std::mt19937 rng(7);
  for (int y = 0; y < picture.height; y += 2)
    for (int x = 0; x < picture.width; ++x) picture.Set(x, y, Rgb{0, static_cast<std::uint8_t>(rng() & 0xFF), 0});
  const Sent sent = Send(mode, picture, rate);
  const std::vector<double> crossings = ZeroCrossings(sent.samples, rate);

  const double lineS = LineMs(mode) / 1000, syncS = SyncMs(mode) / 1000;
  const double firstSync = sent.plan.pictureStartSeconds + SyncOffsetMs(mode) / 1000;
  std::vector<double> edges;
  for (int line = 1; line < mode.lines; ++line) {  // line 0's sync follows the header's stop bit
    const double edge = ToneEdge(crossings, firstSync + line * lineS, kBlackHz, kSyncHz, 0.4e-3, syncS - 1e-3);
    ASSERT_TRUE(std::isfinite(edge)) << line;
    edges.push_back(edge);
  }
  // Least squares: edge = a + b (line - 1).
  const double n = static_cast<double>(edges.size());
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (std::size_t i = 0; i < edges.size(); ++i) {
    const double x = static_cast<double>(i);
    sx += x, sy += edges[i], sxx += x * x, sxy += x * edges[i];
  }
  const double b = (n * sxy - sx * sy) / (n * sxx - sx * sx), a = (sy - b * sx) / n;
  EXPECT_LT(std::abs(b / lineS - 1), 1e-6) << "period " << b * 1000 << " ms";
  EXPECT_LT(std::abs(a - (firstSync + lineS)), 1.0 / rate);
  double worst = 0;
  for (std::size_t i = 0; i < edges.size(); ++i) worst = std::max(worst, std::abs(edges[i] - (a + b * i)));
  EXPECT_LE(worst * rate, 1.0) << "jitter " << worst * 1e6 << " us";
  RecordProperty("drift_ppm", std::to_string((b / lineS - 1) * 1e6));
  RecordProperty("jitter_samples", std::to_string(worst * rate));
  // The picture ends where its lines say.
  EXPECT_NEAR(sent.plan.pictureEndSeconds - sent.plan.pictureStartSeconds, mode.lines * lineS, 1e-9);
}

std::vector<TimingCase> TimingCases() {
  std::vector<TimingCase> cases;
  for (int vis : {44, 94, 76})
    for (int rate : {8000, 11025, 44100, 48000}) cases.push_back({vis, rate});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(MartinPd290ScottieDx, SyncTiming, ::testing::ValuesIn(TimingCases()), [](const auto& info) {
  return "vis" + std::to_string(info.param.vis) + "_" + std::to_string(info.param.rate);
});

// ---- Phase ----------------------------------------------------------------

// A picture of noise changes tone at every dot; the phase still never
// jumps: between two zero crossings lies half a cycle of a frequency within
// the signal's band, and no two samples differ by more than the highest
// tone allows.
TEST(Synthesis, ThePhaseNeverJumpsAtAToneChange) {
  for (int vis : {95, 8, 55}) {
    SCOPED_TRACE(vis);
    constexpr int kRate = 48000;
    const ColourMode& mode = ModeOf(vis);
    SendOptions options;
    options.callsign = "N0CALL";
    const Sent sent = Send(mode, Noise(mode, 3), kRate, options);
    const std::vector<double> crossings = ZeroCrossings(sent.samples, kRate);
    ASSERT_GT(crossings.size(), 1000u);
    for (std::size_t i = 1; i + 1 < crossings.size(); ++i) {
      const double half = crossings[i] - crossings[i - 1];
      ASSERT_GE(half, 0.995 / (2 * 2300)) << "at " << crossings[i] << " s";
      ASSERT_LE(half, 1.005 / (2 * 1100)) << "at " << crossings[i] << " s";
    }
    const double step = 2 * kAmplitude * std::sin(std::numbers::pi * 2300.0 / kRate) * 1.001;
    for (std::size_t i = 1; i < sent.samples.size(); ++i)
      ASSERT_LE(std::abs(sent.samples[i] - sent.samples[i - 1]), step) << "sample " << i;
  }
}

// ---- Header, levels -------------------------------------------------------

TEST(Synthesis, TheHeaderCarriesTheModesCodeLeastSignificantBitFirstWithEvenParity) {
  constexpr int kRate = 11025;
  constexpr double kBitTones[] = {1100, 1200, 1300, 1900};
  for (int vis : {44, 94, 0, 115, 2, 14}) {
    SCOPED_TRACE(vis);
    const ColourMode& mode = ModeOf(vis);
    const Sent sent = Send(mode, Flat(mode, {}), kRate);
    auto toneAt = [&](double ms, double len) {
      return StrongestOf(sent.samples, kRate, (ms + 3) / 1000, (len - 6) / 1000, kBitTones);
    };
    EXPECT_EQ(toneAt(0, 300), 1900);
    EXPECT_EQ(toneAt(300, 10), 1200);
    EXPECT_EQ(toneAt(310, 300), 1900);
    EXPECT_EQ(toneAt(610, 30), 1200);
    int code = 0, ones = 0;
    for (int bit = 0; bit < 8; ++bit) {
      const double hz = toneAt(640 + 30 * bit, 30);
      ASSERT_TRUE(hz == 1100 || hz == 1300) << bit;
      if (hz == 1100) {
        ++ones;
        if (bit < 7) code |= 1 << bit;
      }
    }
    EXPECT_EQ(code, vis);
    EXPECT_EQ(ones % 2, 0);
    EXPECT_EQ(toneAt(880, 30), 1200);
    EXPECT_NEAR(sent.plan.pictureStartSeconds, 0.910 + mode.leadSyncMs / 1000, 1e-12);
  }
}

// Value v sounds at 1500 + 800 v / 255 Hz (white at 2300, not 2296.9),
// read from the crossings over the middle of a long steady scan.
TEST(Synthesis, AValueSoundsAtFifteenHundredPlusEightHundredTimesItsShareOf255) {
  constexpr int kRate = 48000;
  const ColourMode& mode = ModeOf(44);  // Martin 1: green first, 146 ms
  for (int v : {0, 64, 128, 200, 255}) {
    SCOPED_TRACE(v);
    const auto g = static_cast<std::uint8_t>(v);
    const Sent sent = Send(mode, Flat(mode, {0, g, 0}), kRate);
    const double from = sent.plan.pictureStartSeconds + (4.862 + 0.572 + 20) / 1000;
    const std::vector<double> crossings = ZeroCrossings(sent.samples, kRate);
    auto first = std::lower_bound(crossings.begin(), crossings.end(), from);
    auto last = std::lower_bound(crossings.begin(), crossings.end(), from + 0.1);
    const double hz = static_cast<double>(last - first - 1) / (2 * (*(last - 1) - *first));
    EXPECT_NEAR(hz, 1500 + 800.0 * v / 255, 0.05);
  }
}

// ---- After the picture, before the header ---------------------------------

TEST(Synthesis, FskIdAfterThePictureReadsBackByItsTonesAndChecksum) {
  constexpr int kRate = 11025;
  const ColourMode& mode = ModeOf(60);
  SendOptions options;
  options.callsign = "dl0abc/p";
  const Sent sent = Send(mode, Noise(mode, 5), kRate, options);
  const double end = sent.plan.pictureEndSeconds;
  constexpr double kLead[] = {1500, 1900, 2100};
  EXPECT_EQ(StrongestOf(sent.samples, kRate, end + 0.01, 0.28, kLead), 1500);
  EXPECT_EQ(StrongestOf(sent.samples, kRate, end + 0.31, 0.08, kLead), 2100);
  constexpr double kBits[] = {kFskOneHz, kFskZeroHz};
  std::vector<std::uint8_t> symbols;
  const double first = end + 0.300 + 0.100 + 0.022;
  for (int s = 0;; ++s) {
    std::uint8_t symbol = 0;
    for (int bit = 0; bit < 6; ++bit) {
      const double at = first + (6 * s + bit) * kFskBitMs / 1000;
      if (StrongestOf(sent.samples, kRate, at + 0.003, 0.016, kBits) == kFskOneHz) symbol |= 1 << bit;
    }
    symbols.push_back(symbol);
    if (symbols.size() >= 2 && symbols[symbols.size() - 2] == kFskEnd) break;
    ASSERT_LT(symbols.size(), 14u);
  }
  ASSERT_EQ(symbols.front(), kFskStart);
  EXPECT_EQ(FskIdCall({symbols.begin() + 1, symbols.end()}), "DL0ABC/P");
  const double tail = first + symbols.size() * 6 * kFskBitMs / 1000;
  EXPECT_EQ(StrongestOf(sent.samples, kRate, tail + 0.005, 0.09, kLead), 1900);
}

// The envelope of the Morse, in whole ms: on and off runs of a dot's units
// at 20 and 30 words a minute; it rises and falls without a click.
TEST(Synthesis, TheCallInMorseHasItsDotsDashesAndSpacesAtTheGivenSpeed) {
  constexpr int kRate = 8000;
  const ColourMode& mode = ModeOf(8);
  for (int wpm : {20, 30}) {
    SCOPED_TRACE(wpm);
    SendOptions options;
    options.callsign = "K9A";
    options.cw = true;
    options.cwWpm = wpm;
    const Sent sent = Send(mode, Flat(mode, {}), kRate, options);
    // Morse starts a word's space after the FSK ID's 100 ms tail.
    const std::size_t from = static_cast<std::size_t>(sent.plan.pictureEndSeconds * kRate);
    std::vector<std::pair<bool, int>> runs;  // on/off, ms
    for (std::size_t n = from; n + 8 <= sent.samples.size(); n += 8) {
      float peak = 0;
      for (std::size_t k = n; k < n + 8; ++k) peak = std::max(peak, std::abs(sent.samples[k]));
      const bool on = peak > kAmplitude / 2;
      if (runs.empty() || runs.back().first != on) runs.push_back({on, 0});
      ++runs.back().second;
    }
    // K = -.-, 9 = ----., A = .-: units of each on and off run.
    const std::vector<int> units = {3, 1, 1, 1, 3, 3, 3, 1, 3, 1, 3, 1, 3, 1, 1, 3, 1, 1, 3};
    const double unitMs = 1200.0 / wpm;
    // runs: [on: picture and FSK ID] [off: word space] then the signs.
    ASSERT_GE(runs.size(), units.size() + 2);
    EXPECT_NEAR(runs[1].second, 7 * unitMs, 6);
    for (std::size_t i = 0; i < units.size(); ++i) {
      EXPECT_EQ(runs[i + 2].first, i % 2 == 0) << i;
      EXPECT_NEAR(runs[i + 2].second, units[i] * unitMs, 6) << i;
    }
    // No step larger than the tone allows, the fades included.
    const double step = 2 * kAmplitude * std::sin(std::numbers::pi * 2300.0 / kRate) * 1.001;
    for (std::size_t n = from + 1; n < sent.samples.size(); ++n)
      ASSERT_LE(std::abs(sent.samples[n] - sent.samples[n - 1]), step);
    EXPECT_LT(std::abs(sent.samples.back()), 0.01);
  }
}

TEST(Synthesis, VoxTonesComeBeforeTheHeaderAndMoveItBy800Ms) {
  constexpr int kRate = 11025;
  const ColourMode& mode = ModeOf(40);
  const Sent plain = Send(mode, Flat(mode, {}), kRate);
  SendOptions withVox;
  withVox.vox = true;
  const Sent vox = Send(mode, Flat(mode, {}), kRate, withVox);
  constexpr double kTones[] = {1500, 1900, 2300};
  for (std::size_t i = 0; i < kVoxHz.size(); ++i)
    EXPECT_EQ(StrongestOf(vox.samples, kRate, i * 0.1 + 0.01, 0.08, kTones), kVoxHz[i]) << i;
  EXPECT_NEAR(vox.plan.pictureStartSeconds - plain.plan.pictureStartSeconds, 0.8, 1e-12);
  EXPECT_GT(ToneLevel(vox.samples, kRate, 0.81, 0.28, 1900), 0.05);
}

}  // namespace
}  // namespace quavel::colour
