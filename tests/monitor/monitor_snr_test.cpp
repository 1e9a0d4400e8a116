// The SNR a picture is saved with: the sync tone against the noise in 2.5
// kHz of the audio band, whatever the noise does outside that band (a sound
// server's resampling or a receiver's filter takes it away, or adds more).
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <random>
#include <string>

#include "app/monitor/segment_receiver.h"
#include "colour/colour_modes.h"
#include "tests/monitor/colour_fixtures.h"
#include "tests/monitor/monitor_fixtures.h"
#include "tests/support/test_rig.h"

namespace quavel::test {
namespace {

enum class NoiseBand { White, BelowBand, AboveBand };

struct SnrCase {
  const char* name;
  NoiseBand band;
  double inBandDb;  // the white noise's SNR in 2.5 kHz before it is filtered
  double expectLowDb, expectHighDb;
};

// A windowed-sinc low-pass of `taps` taps (odd) at `cutoffHz`, gain 1.
std::vector<double> LowPass(double cutoffHz, int taps) {
  constexpr double kPi = 3.14159265358979323846;
  std::vector<double> h(static_cast<std::size_t>(taps));
  const double fc = cutoffHz / kRateHz;
  for (int n = 0; n < taps; ++n) {
    const double m = n - (taps - 1) / 2.0;
    const double sinc = m == 0 ? 2 * fc : std::sin(2 * kPi * fc * m) / (kPi * m);
    h[static_cast<std::size_t>(n)] = sinc * (0.54 - 0.46 * std::cos(2 * kPi * n / (taps - 1)));
  }
  const double sum = std::accumulate(h.begin(), h.end(), 0.0);
  for (double& v : h) v /= sum;
  return h;
}

// White noise of variance `variance`, kept below or above `splitHz`, or
// whole.
Audio Noise(std::size_t count, double variance, NoiseBand band, unsigned seed) {
  constexpr double kSplitHz = 3300;
  constexpr int kTaps = 201;
  std::mt19937 rng(seed);
  std::normal_distribution<double> gauss(0.0, std::sqrt(variance));
  std::vector<double> white(count + kTaps);
  for (double& v : white) v = gauss(rng);
  const std::vector<double> h = LowPass(kSplitHz, kTaps);
  Audio noise(count);
  for (std::size_t i = 0; i < count; ++i) {
    double low = 0;
    for (int k = 0; k < kTaps; ++k) low += h[static_cast<std::size_t>(k)] * white[i + static_cast<std::size_t>(k)];
    const double whole = white[i + kTaps / 2];
    noise[i] = static_cast<float>(band == NoiseBand::White ? whole : band == NoiseBand::BelowBand ? low : whole - low);
  }
  return noise;
}

class MonitorSnr : public ::testing::TestWithParam<SnrCase> {
 protected:
  TempDir dir;
};

class MonitorSnrColour : public ::testing::Test {
 protected:
  TempDir dir;
};

TEST_P(MonitorSnr, InBandWhateverLiesOutsideTheBand) {
  const SnrCase c = GetParam();
  const Audio picture = HalfDarkPicture(SstvTestMode::RobotBw8);
  Audio audio = Alone(picture);
  // The generator's tones are of one level: their mean power is the sync
  // tone's. White noise of variance v has v * 2500 / (rate / 2) in 2.5 kHz.
  double power = 0;
  for (float s : picture) power += static_cast<double>(s) * s;
  power /= static_cast<double>(picture.size());
  const double variance = power / std::pow(10.0, c.inBandDb / 10) * (kRateHz / 2.0) / monitor::kSnrBandHz;
  AddNoise(audio, Noise(audio.size(), variance, c.band, 5), 0.25f);  // scaled so that no sample clips
  WriteWav("noisy.wav", audio);
  const auto saved = OnlySaved(dir.path(), "rx", "noisy.wav");
  ASSERT_FALSE(saved.empty());
  const double snr = std::stod(saved.at("snr_db"));
  EXPECT_GE(snr, c.expectLowDb);
  EXPECT_LE(snr, c.expectHighDb);
  const std::string html = Slurp("rx/index.html");
  EXPECT_NE(html.find("<dt>in-band SNR</dt><dd>" + std::to_string(std::lround(snr)) + " dB (2.5 kHz)</dd>"),
            std::string::npos)
      << html;
}

INSTANTIATE_TEST_SUITE_P(Noise, MonitorSnr,
                         ::testing::Values(SnrCase{"White12", NoiseBand::White, 12, 11, 13},
                                           SnrCase{"White25", NoiseBand::White, 25, 24, 26},
                                           // The band's noise stays, the rest is filtered away: the same figure.
                                           SnrCase{"FilteredAbove3300Hz", NoiseBand::BelowBand, 12, 11, 13},
                                           // Noise only above the band, loud (0 dB over the whole band): none in it.
                                           SnrCase{"OnlyAboveTheBand", NoiseBand::AboveBand, 3.4, 40, 60}),
                         [](const auto& info) { return std::string(info.param.name); });

// A colour picture's SNR: from its sync pulses (PD 50's 20 ms), or where
// they are too short to measure (Martin 2's 4.9 ms) from its header's leader
// tones.
TEST_F(MonitorSnrColour, FromTheSyncsOrTheHeadersLeaderTones) {
  for (const int vis : {93, 40}) {
    SCOPED_TRACE(vis);
    const colour::ColourMode& mode = *colour::ColourModeOfVis(vis);
    const Audio picture = ColourTransmission(mode, HalvesPicture(mode, {200, 60, 60}, {40, 90, 200}));
    Audio audio = Alone(picture);
    constexpr double kInBandDb = 12, kAmplitude = 0.5;  // the sender's steady level
    const double variance =
        kAmplitude * kAmplitude / 2 / std::pow(10.0, kInBandDb / 10) * (kRateHz / 2.0) / monitor::kSnrBandHz;
    AddNoise(audio, Noise(audio.size(), variance, NoiseBand::White, 6), 0.25f);
    const std::string name = "colour" + std::to_string(vis);
    WriteWav(name + ".wav", audio);
    const auto saved = OnlySaved(dir.path(), name, name + ".wav");
    ASSERT_FALSE(saved.empty());
    EXPECT_NEAR(std::stod(saved.at("snr_db")), kInBandDb, 1);
  }
}

}  // namespace
}  // namespace quavel::test
