// Clicks blanked before the lag products: a train of clicks on a tone is
// found at every rate the converter takes and neither moves the readings nor
// starts a pulse, also where a receiver's filter rings on after each; a
// fading two-path tone change, a steady carrier and a tone starting out of
// silence are left alone; and the ring's outputs are the same whatever order
// they are asked in.
#include "platform/dsp/click_blanker.h"

#include <gtest/gtest.h>
#include <liquid/liquid.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "platform/dsp/converter_chain.h"
#include "platform/dsp/discriminator.h"
#include "platform/dsp/product_ring.h"
#include "platform/dsp/value_map.h"
#include "tests/dsp/tone_window.h"

namespace quavel::test {
namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr double kPeak = 0.1;  // the signal's peak

// A tone of hzAt(t) Hz (phase continuous) and peak peakAt(t) over `seconds`.
std::vector<float> Fm(int rateHz, double seconds, const std::function<double(double)>& hzAt,
                      const std::function<double(double)>& peakAt = [](double) { return kPeak; }) {
  std::vector<float> x(static_cast<std::size_t>(seconds * rateHz));
  double phase = 0;
  for (std::size_t n = 0; n < x.size(); ++n) {
    const double t = static_cast<double>(n) / rateHz;
    x[n] = static_cast<float>(peakAt(t) * std::cos(phase));
    phase += kTwoPi * hzAt(t) / rateHz;
  }
  return x;
}

// A receiver's click: 1 ms of noise filling 300..2700 Hz, Hann-shaped, its
// power `db` over the signal's.
void AddClick(std::vector<float>& x, int rateHz, double atS, double db, std::mt19937& random) {
  std::uniform_real_distribution<double> turn(0, kTwoPi);
  std::vector<double> phases;
  for (double f = 300; f <= 2700; f += 20) phases.push_back(turn(random));
  const auto length = static_cast<std::int64_t>(1e-3 * rateHz);
  const auto first = static_cast<std::int64_t>(atS * rateHz);
  // Each line's power over the Hann shape's mean square (3/8).
  const double signalPower = kPeak * kPeak / 2;
  const double line = std::sqrt(2 * signalPower * std::pow(10, db / 10) / static_cast<double>(phases.size()) / 0.375);
  for (std::int64_t n = 0; n < length; ++n) {
    const double t = static_cast<double>(n) / rateHz;
    const double hann = 0.5 - 0.5 * std::cos(kTwoPi * static_cast<double>(n + 1) / static_cast<double>(length + 1));
    double v = 0;
    for (std::size_t k = 0; k < phases.size(); ++k) v += std::cos(kTwoPi * (300 + 20.0 * k) * t + phases[k]);
    x[static_cast<std::size_t>(first + n)] += static_cast<float>(line * hann * v);
  }
}

// Clicks every 100 ms from 0.15 s on, each `db` over the signal.
std::vector<double> AddClickTrain(std::vector<float>& x, int rateHz, double db) {
  std::mt19937 random(7);
  std::vector<double> at;
  for (double t = 0.15; t + 0.05 < static_cast<double>(x.size()) / rateHz; t += 0.1) {
    AddClick(x, rateHz, t, db, random);
    at.push_back(t + 0.5e-3);  // the click's middle
  }
  return at;
}

// x through a receiver's filter: 6th-order Butterworth high-pass at 300 Hz
// and low-pass at 2700 Hz (which ring on after a click, most near 300 Hz).
void ReceiverFilter(std::vector<float>& x, int rateHz) {
  for (const auto band : {LIQUID_IIRDES_HIGHPASS, LIQUID_IIRDES_LOWPASS}) {
    const double hz = band == LIQUID_IIRDES_HIGHPASS ? 300.0 : 2700.0;
    iirfilt_rrrf filter = iirfilt_rrrf_create_prototype(LIQUID_IIRDES_BUTTER, band, LIQUID_IIRDES_SOS, 6,
                                                        static_cast<float>(hz / rateHz), 0.0f, 1.0f, 60.0f);
    for (float& v : x) iirfilt_rrrf_execute(filter, v, &v);
    iirfilt_rrrf_destroy(filter);
  }
}

// The blanker over a whole recording: which outputs it blanks.
std::vector<bool> BlankedOutputs(const std::vector<float>& x, int rateHz) {
  const int decimation = ConverterDecimation(rateHz);
  const BandPass bandPass(rateHz, 1900);
  const int taps = 2 * static_cast<int>(bandPass.DelaySamples()) + 1;
  ClickBlanker blanker(rateHz, decimation, taps);
  const auto n = static_cast<std::int64_t>(x.size());
  const AudioSpan audio{x.data(), 0, n};
  std::vector<bool> blanked(static_cast<std::size_t>(n / decimation), false);
  const std::int64_t reach = blanker.ReachSamples();
  for (std::int64_t i = 0; i < static_cast<std::int64_t>(blanked.size()); ++i)
    if (i * decimation - taps + 1 - reach >= 0 && i * decimation + reach < n)
      blanked[static_cast<std::size_t>(i)] = blanker.Touches(i, audio);
  return blanked;
}

TEST(ClickBlanker, FindsEveryClickOfATrainAtEveryRateAndNothingElse) {
  for (const int rate : {6000, 8000, 11025, 22050, 44100, 48000}) {
    for (const double hz : {1200.0, 1500.0, 1900.0, 2300.0}) {
      std::vector<float> x = Fm(rate, 1.2, [hz](double) { return hz; });
      const std::vector<double> clicks = AddClickTrain(x, rate, 10);
      const std::vector<bool> blanked = BlankedOutputs(x, rate);
      const double outputRate = static_cast<double>(rate) / ConverterDecimation(rate);
      std::size_t count = 0;
      for (const bool b : blanked) count += b ? 1 : 0;
      for (const double at : clicks) {
        // The output whose input is centred on the click is blanked.
        const auto centre = static_cast<std::size_t>(std::lround(at * outputRate + 0.6e-3 * outputRate));
        EXPECT_TRUE(blanked[centre]) << rate << " Hz audio, " << hz << " Hz tone, click at " << at << " s";
      }
      // Nothing more than the clicks: each blanks its own 1 ms, the band-pass's
      // reach and its ringing (under 3 ms), no more.
      const double reachS = 2 * BandPass(rate, 1900).DelaySamples() / rate;
      EXPECT_LT(static_cast<double>(count), static_cast<double>(clicks.size()) * (reachS + 3e-3) * outputRate)
          << rate << " Hz audio, " << hz << " Hz tone";
    }
  }
}

TEST(ClickBlanker, ClicksNeitherMoveTheReadingsNorStartAPulse) {
  // A mid-grey tone with a click train: every reading stays near the tone's
  // value (the click's own reading would lie anywhere in the band, the
  // ringing after it pulls the readings towards its own frequency) and none
  // falls to sync.
  for (const bool filtered : {false, true})
    for (const int rate : {11025, 48000}) {
      std::vector<float> x = Fm(rate, 1.2, [](double) { return 1900.0; });
      AddClickTrain(x, rate, 10);
      if (filtered) ReceiverFilter(x, rate);
      VectorWindow audio(x, rate);
      Discriminator converter(rate);
      const std::string name = std::to_string(rate) + " Hz audio" + (filtered ? " through a receiver's filter" : "");
      for (DeviceTime t = DeviceTime::Milliseconds(100); t < DeviceTime::Milliseconds(1100); t += kClockPeriod) {
        const SyncDecision d = converter.DecisionAt(t, audio);
        ASSERT_GE(d.value, kSyncLimit) << name << ", at " << t.Seconds() << " s";
        EXPECT_NEAR(d.value, ConverterValueForFrequency(1900), 12) << name << ", at " << t.Seconds() << " s";
      }
    }
}

TEST(ClickBlanker, LeavesFadesTwoPathsToneChangesCarriersAndStartsAlone) {
  const int rate = 11025;
  // Picture-like tones: 1500 and 2300 Hz changing every 3 ms, a 1200 Hz
  // pulse every 150 ms.
  const auto picture = [](double t) {
    if (std::fmod(t, 0.15) < 0.009) return 1200.0;
    return std::fmod(t, 0.006) < 0.003 ? 1500.0 : 2300.0;
  };
  struct Case {
    const char* name;
    std::function<std::vector<float>()> make;
  };
  const std::vector<Case> cases = {
      {"two paths 2 ms apart, one fading through nulls",
       [&] {
         std::vector<float> a = Fm(rate, 2.0, picture);
         const std::vector<float> b =
             Fm(rate, 2.0, picture, [](double t) { return kPeak * std::cos(kTwoPi * 3.0 * t); });
         const auto delay = static_cast<std::size_t>(2e-3 * rate);
         for (std::size_t n = delay; n < a.size(); ++n) a[n] += b[n - delay];
         return a;
       }},
      {"a fade of 30 dB in 20 ms and back",
       [&] {
         return Fm(rate, 2.0, picture, [](double t) {
           return kPeak * std::max(0.03, std::abs(std::cos(kTwoPi * 12.5 * t)));
         });
       }},
      {"a steady carrier at 1000 Hz, 10 dB under",
       [&] {
         std::vector<float> x = Fm(rate, 2.0, picture);
         const std::vector<float> c = Fm(rate, 2.0, [](double) { return 1000.0; },
                                         [](double) { return kPeak * std::pow(10, -0.5); });
         for (std::size_t n = 0; n < x.size(); ++n) x[n] += c[n];
         return x;
       }},
      {"a steady carrier at 600 Hz, as strong as the signal",
       [&] {
         std::vector<float> x = Fm(rate, 2.0, picture);
         const std::vector<float> c = Fm(rate, 2.0, [](double) { return 600.0; });
         for (std::size_t n = 0; n < x.size(); ++n) x[n] += c[n];
         return x;
       }},
      {"a tone starting out of silence",
       [&] {
         return Fm(rate, 2.0, [](double) { return 1900.0; }, [](double t) { return t < 1.0 ? 0.0 : kPeak; });
       }},
  };
  for (const Case& c : cases) {
    const std::vector<bool> blanked = BlankedOutputs(c.make(), rate);
    std::size_t count = 0;
    for (const bool b : blanked) count += b ? 1 : 0;
    EXPECT_EQ(count, 0u) << c.name;
  }
}

TEST(ClickBlanker, TheRingReadsTheSameWhateverOrderItIsAskedIn) {
  const int rate = 11025;
  for (const bool filtered : {false, true}) {
    std::vector<float> x = Fm(rate, 1.0, [](double t) { return std::fmod(t, 0.004) < 0.002 ? 1500.0 : 2300.0; });
    AddClickTrain(x, rate, 10);
    if (filtered) ReceiverFilter(x, rate);  // the products after each click read narrowed
    VectorWindow audio(x, rate);
    const VideoBank bank = MakeVideoBank(2.2e-3, rate);
    const auto makeRing = [&] {
      return ProductRing(BandPass(rate, 1900), LagProduct(rate, 1900, 4), 1, 4, true, 1270, rate);
    };
    ProductRing inOrder = makeRing();
    std::vector<DiscriminatorReading> readings;
    for (std::int64_t top = 1500; top < 10500; ++top) readings.push_back(inOrder.Filter(bank, 0, top, true, audio));
    // Asked afresh from every 37th output on, a few at a time: restarts inside
    // and around every click; and the same of one ring, which restarts over
    // what it held before.
    ProductRing reused = makeRing();
    for (std::int64_t start = 1500; start < 10400; start += 37) {
      ProductRing fresh = makeRing();
      for (std::int64_t top = start; top < start + 5; ++top) {
        const double expected = readings[static_cast<std::size_t>(top - 1500)].frequencyHz;
        ASSERT_EQ(fresh.Filter(bank, 0, top, true, audio).frequencyHz, expected) << "output " << top;
        ASSERT_EQ(reused.Filter(bank, 0, top, true, audio).frequencyHz, expected) << "output " << top << ", reused";
      }
    }
  }
}

}  // namespace
}  // namespace quavel::test
