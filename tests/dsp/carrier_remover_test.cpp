// The steady carrier found and taken out of the band-pass outputs, and the
// picture's own steady tones (runs of one grey, a fax's white, the fax start
// signal) left alone.
#include "platform/dsp/carrier_remover.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "platform/dsp/band_pass.h"
#include "platform/dsp/converter_constants.h"
#include "tests/dsp/tone_window.h"
#include "tests/support/tone_writer.h"

namespace quavel::test {
namespace {

constexpr int kRateHz = 11025;
constexpr double kFaxPeriodS = 0.5 / 522;  // a fax line: 522 periods in 0.5 s

// Robot 36's lines, the luminance scan at pictureHz(line).
template <typename Picture>
std::vector<ToneSegment> Lines(int count, Picture pictureHz) {
  std::vector<ToneSegment> s;
  for (int line = 0; line < count; ++line)
    for (const ToneSegment t : {ToneSegment{1200, 0.009}, ToneSegment{1500, 0.003}, ToneSegment{pictureHz(line), 0.088},
                                ToneSegment{1500, 0.0045}, ToneSegment{1900, 0.0015}, ToneSegment{2100, 0.044}})
      s.push_back(t);
  return s;
}

std::vector<float> Audio(const std::vector<ToneSegment>& s) {
  ToneWriterOptions o;
  o.amplitude = 0.3;
  o.snrDb = 30;
  return SynthesiseTones(s, o);
}

// `x` with a carrier of hz at `share` of the signal's amplitude added.
std::vector<float> WithCarrier(std::vector<float> x, double hz, double share) {
  for (std::size_t k = 0; k < x.size(); ++k)
    x[k] += static_cast<float>(0.3 * share * std::cos(2 * std::numbers::pi * hz * static_cast<double>(k) / kRateHz + 1));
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

TEST(CarrierRemover, FindsAWhistleUnderAPictureAndTakesItOut) {
  // A picture whose grey changes line by line, a carrier 10 dB under it.
  const auto picture = Audio(Lines(40, [](int line) { return 1500 + 800 * std::fmod(line * 0.37, 1.0); }));
  const std::vector<ComplexSample> clean = Outputs(picture);
  // (Only below the picture: under these lines a carrier at 1500 to 2300 Hz
  // is cancelled in too many segments by the porches, the separator, the
  // chroma or the greys near it to be found; the fax's lines let it be.)
  for (const double carrierHz : {1000.0}) {
    const std::vector<ComplexSample> mixed = Outputs(WithCarrier(picture, carrierHz, std::sqrt(0.1)));
    CarrierRemover remover(kRateHz);
    double residual = 0, carrier = 0;
    std::int64_t foundAt = -1;
    for (std::size_t i = 0; i < mixed.size(); ++i) {
      const auto at = static_cast<std::int64_t>(i);
      remover.Add(at, mixed[i]);
      if (!remover.Found()) continue;
      if (foundAt < 0) foundAt = at;
      const ComplexSample out = remover.Remove(at, mixed[i]);
      const double dRe = out.re - clean[i].re, dIm = out.im - clean[i].im;
      const double cRe = mixed[i].re - clean[i].re, cIm = mixed[i].im - clean[i].im;
      residual += dRe * dRe + dIm * dIm;
      carrier += cRe * cRe + cIm * cIm;
    }
    ASSERT_GE(foundAt, 0) << carrierHz;
    EXPECT_LE(foundAt, 4 * kCarrierBlock) << carrierHz;  // within about 1.5 s
    EXPECT_NEAR(remover.FrequencyHz(), carrierHz, 0.1);
    EXPECT_LT(residual, 0.01 * carrier) << carrierHz;  // 20 dB or more of it taken out
  }
}

TEST(CarrierRemover, LeavesThePicturesOwnSteadyTones) {
  const auto constantGrey = [](double hz) { return Lines(60, [hz](int) { return hz; }); };
  std::vector<ToneSegment> faxWhite, faxStart;
  for (int line = 0; line < 16; ++line) {  // white lines, each with its sync
    faxWhite.push_back({1500, 10 * kFaxPeriodS});
    faxWhite.push_back({2300, 512 * kFaxPeriodS});
  }
  for (int cycle = 0; cycle < 1000; ++cycle) {  // the start signal: white and black, 4 periods each
    faxStart.push_back({2300, 4 * kFaxPeriodS});
    faxStart.push_back({1500, 4 * kFaxPeriodS});
  }
  for (const auto& [name, schedule] : {std::pair{"grey 1500", constantGrey(1500)}, std::pair{"grey 1900", constantGrey(1900)},
                                       std::pair{"grey 2300", constantGrey(2300)}, std::pair{"fax white", faxWhite},
                                       std::pair{"fax start", faxStart}}) {
    const std::vector<ComplexSample> z = Outputs(Audio(schedule));
    CarrierRemover remover(kRateHz);
    bool found = false;
    for (std::size_t i = 0; i < z.size(); ++i) {
      remover.Add(static_cast<std::int64_t>(i), z[i]);
      found = found || remover.Found();
    }
    EXPECT_FALSE(found) << name << ": " << remover.FrequencyHz() << " Hz";
  }
}

}  // namespace
}  // namespace quavel::test
