// The steady carrier found and taken out of the band-pass outputs, also when
// the converter reads only part of each line, and the picture's own steady
// tones (runs of one grey, white margins, the sync train, a fax's white, the
// fax start signal, also over a second path) left alone.
#include "platform/dsp/carrier_remover.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "platform/dsp/band_pass.h"
#include "platform/dsp/converter_constants.h"
#include "tests/dsp/tone_window.h"
#include "tests/support/tone_writer.h"

namespace quavel::test {
namespace {

constexpr int kRateHz = 11025;
constexpr double kFaxPeriodS = 0.5 / 522;  // a fax line: 522 periods in 0.5 s
constexpr double kLineS = 0.150;           // a Robot 36 line
constexpr double kReadS = 0.106;           // of it, what the converter reads (sync to separator)

// Robot 36's lines: sync, porch, the luminance scan in `scan` (each part a
// tone), separator, porch, chroma.
std::vector<ToneSegment> Lines(int count, const std::function<std::vector<ToneSegment>(int)>& scan) {
  std::vector<ToneSegment> s;
  for (int line = 0; line < count; ++line) {
    s.push_back({1200, 0.009});
    s.push_back({1500, 0.003});
    for (const ToneSegment t : scan(line)) s.push_back(t);
    for (const ToneSegment t : {ToneSegment{1500, 0.0045}, ToneSegment{1900, 0.0015}, ToneSegment{2100, 0.044}})
      s.push_back(t);
  }
  return s;
}

// Scottie 1's leader, then its lines over a white picture with a few grey
// runs (a logo): sync, porch, then the three scans with their separators.
constexpr double kLeaderS = 0.61;
std::vector<ToneSegment> WhiteLines(int count) {
  constexpr double kScan = 0.13824;
  std::vector<ToneSegment> s = {{1900, 0.3}, {1200, 0.01}, {1900, 0.3}};
  for (int line = 0; line < count; ++line) {
    s.push_back({1200, 0.009});
    s.push_back({1500, 0.0015});
    for (int scan = 0; scan < 3; ++scan) {
      const double grey = 1500 + 300 * std::fmod((line + scan) * 0.37, 1.0);  // a stroke of the logo
      for (const ToneSegment t : {ToneSegment{2300, 0.4 * kScan}, ToneSegment{grey, 0.1 * kScan},
                                  ToneSegment{2300, 0.5 * kScan}, ToneSegment{1500, 0.0015}})
        s.push_back(t);
    }
  }
  return s;
}
constexpr double kWhiteLineS = 0.009 + 0.0015 + 3 * (0.13824 + 0.0015);

// A grey that changes line by line, passing through the whole picture range.
std::vector<ToneSegment> ChangingGrey(int line) { return {{1500 + 800 * std::fmod(line * 0.37, 1.0), 0.088}}; }

std::vector<float> Audio(const std::vector<ToneSegment>& s, double snrDb = 30) {
  ToneWriterOptions o;
  o.amplitude = 0.3;
  o.snrDb = snrDb;
  return SynthesiseTones(s, o);
}

// `x` with a carrier of hz at `share` of the signal's amplitude added.
std::vector<float> WithCarrier(std::vector<float> x, double hz, double share) {
  for (std::size_t k = 0; k < x.size(); ++k)
    x[k] += static_cast<float>(0.3 * share * std::cos(2 * std::numbers::pi * hz * static_cast<double>(k) / kRateHz + 1));
  return x;
}

// `x` with white noise at snrDb under a signal of `gain` times the tones'
// power over the full band.
std::vector<float> WithNoise(std::vector<float> x, double snrDb, double gain) {
  std::mt19937 rng(3);
  std::normal_distribution<double> noise(0.0, std::sqrt(gain * 0.3 * 0.3 / 2 * std::pow(10.0, -snrDb / 10)));
  for (float& v : x) v += static_cast<float>(noise(rng));
  return x;
}

std::vector<ComplexSample> Outputs(const std::vector<float>& x) {
  const BandPass bandPass(kRateHz, kDiscriminatorCentreHz);
  VectorWindow window(x);
  std::vector<ComplexSample> z;
  for (std::int64_t i = 0; i < window.Length(); ++i)
    z.push_back(bandPass.Apply(window.Samples(i - bandPass.Length() + 1, bandPass.Length())));
  return z;
}

// Whether output i is handed to the remover: all, or only the part of each
// line the converter reads (the first readS of every lineS).
bool Read(std::size_t i, bool partly, double lineS, double readS, double fromS) {
  const double t = static_cast<double>(i) / kRateHz - fromS;
  return !partly || t < 0 || std::fmod(t, lineS) < readS;
}

struct Outcome {
  std::int64_t foundAt = -1;
  double hz = 0;
  double residual = 0, carrier = 0;  // the carrier's energy left and added, from its finding on
};

// The remover over `mixed`; `clean` (the same without the carrier), when
// given, scores what is left of the carrier.
Outcome Remove(const std::vector<ComplexSample>& mixed, const std::vector<ComplexSample>& clean, bool partly,
               double lineS = kLineS, double readS = kReadS, double fromS = 0) {
  CarrierRemover remover(kRateHz);
  Outcome o;
  for (std::size_t i = 0; i < mixed.size(); ++i) {
    if (!Read(i, partly, lineS, readS, fromS)) continue;
    const auto at = static_cast<std::int64_t>(i);
    remover.Add(at, mixed[i]);
    if (!remover.Found()) continue;
    if (o.foundAt < 0) o.foundAt = at;
    o.hz = remover.FrequencyHz();
    if (clean.empty()) continue;
    const ComplexSample out = remover.Remove(at, mixed[i]);
    const double dRe = out.re - clean[i].re, dIm = out.im - clean[i].im;
    const double cRe = mixed[i].re - clean[i].re, cIm = mixed[i].im - clean[i].im;
    o.residual += dRe * dRe + dIm * dIm;
    o.carrier += cRe * cRe + cIm * cIm;
  }
  return o;
}

TEST(CarrierRemover, FindsAWhistleUnderAPictureAndTakesItOut) {
  // A carrier 10 dB under lines whose grey passes through its frequency
  // (from 1500 Hz up), read whole and as the converter reads them. At 1800 Hz
  // greys, porches and chroma lie near it in most segments, and finding it
  // takes longer.
  struct Case {
    double hz;
    bool partly;
    int mostBlocks;  // outputs before it is taken out, in blocks
  };
  const auto picture = Audio(Lines(40, ChangingGrey));
  const std::vector<ComplexSample> clean = Outputs(picture);
  for (const Case& c : {Case{1000, false, 4}, Case{1000, true, 4}, Case{1500, false, 4}, Case{1500, true, 4},
                        Case{1800, false, 10}, Case{1800, true, 6}, Case{2300, false, 4}, Case{2300, true, 4}}) {
    const Outcome o = Remove(Outputs(WithCarrier(picture, c.hz, std::sqrt(0.1))), clean, c.partly);
    const std::string name = std::to_string(c.hz) + (c.partly ? " read in part" : " read whole");
    ASSERT_GE(o.foundAt, 0) << name;
    EXPECT_LE(o.foundAt, c.mostBlocks * kCarrierBlock) << name;
    EXPECT_NEAR(o.hz, c.hz, 0.05) << name;
    EXPECT_LT(o.residual, 0.01 * o.carrier) << name;  // 20 dB or more of it taken out
  }
}

TEST(CarrierRemover, FindsAWhistleAtWhiteUnderAMostlyWhitePicture) {
  // The leader shows the carrier clear of the tones; then a block holds less
  // than one line, and only the sync pulse and the logo's strokes lie clear
  // of it: a few segments a block, too few to tell alone. Read whole and as
  // the converter reads it (the leader, then 45 % of every line). Read whole,
  // a block's segments more often suffice alone (sync pulses' edges among
  // them) and it is found later.
  const auto picture = Audio(WhiteLines(24));
  const std::vector<ComplexSample> clean = Outputs(picture);
  const std::vector<ComplexSample> mixed = Outputs(WithCarrier(picture, 2300, std::sqrt(0.1)));
  struct Case {
    bool partly;
    double mostS;  // audio before it is taken out
  };
  for (const Case& c : {Case{false, 5}, Case{true, 2.5}}) {
    const Outcome o = Remove(mixed, clean, c.partly, kWhiteLineS, 0.45 * kWhiteLineS, kLeaderS);
    const std::string name = c.partly ? "read in part" : "read whole";
    ASSERT_GE(o.foundAt, 0) << name;
    EXPECT_LE(o.foundAt, c.mostS * kRateHz) << name;
    EXPECT_NEAR(o.hz, 2300, 0.05) << name;
    EXPECT_LT(o.residual, 0.01 * o.carrier) << name;  // followed across the lines that hide it
  }
}

TEST(CarrierRemover, LeavesThePicturesOwnSteadyTones) {
  const auto constantGrey = [](double hz) {
    return Lines(60, [hz](int) { return std::vector<ToneSegment>{{hz, 0.088}}; });
  };
  // White margins either side of a changing grey.
  const auto margins = Lines(60, [](int line) {
    return std::vector<ToneSegment>{{2300, 0.015}, ChangingGrey(line)[0], {2300, 0.015}};
  });
  std::vector<ToneSegment> faxWhite, faxStart;
  for (int line = 0; line < 16; ++line) {  // white lines, each with its sync
    faxWhite.push_back({1500, 10 * kFaxPeriodS});
    faxWhite.push_back({2300, 512 * kFaxPeriodS});
  }
  for (int cycle = 0; cycle < 1000; ++cycle) {  // the start signal: white and black, 4 periods each
    faxStart.push_back({2300, 4 * kFaxPeriodS});
    faxStart.push_back({1500, 4 * kFaxPeriodS});
  }
  // The start signal again over a second path, 2 ms late and half as strong.
  std::vector<float> faxStartTwoPaths = Audio(faxStart, 0);
  const std::vector<float> direct = faxStartTwoPaths;
  const auto late = static_cast<std::size_t>(std::lround(2e-3 * kRateHz));
  for (std::size_t k = late; k < direct.size(); ++k) faxStartTwoPaths[k] += 0.5f * direct[k - late];
  struct Case {
    std::string name;
    std::vector<float> audio;
  };
  const Case cases[] = {{"grey 1500", Audio(constantGrey(1500))},
                        {"grey 1900", Audio(constantGrey(1900))},
                        {"grey 2300", Audio(constantGrey(2300))},
                        {"white margins", Audio(margins)},
                        {"mostly white", Audio(WhiteLines(60))},
                        {"fax white", Audio(faxWhite)},
                        {"fax start", Audio(faxStart)},
                        {"fax start, second path", faxStartTwoPaths},
                        {"fax start, second path, 12 dB", WithNoise(faxStartTwoPaths, 12, 1.25)}};
  for (const Case& c : cases)
    for (const bool partly : {false, true}) {
      const Outcome o = Remove(Outputs(c.audio), {}, partly);
      EXPECT_LT(o.foundAt, 0) << c.name << (partly ? " read in part" : "") << ": " << o.hz << " Hz";
    }
}

}  // namespace
}  // namespace quavel::test
