#include "platform/dsp/converter_chain.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "platform/dsp/converter_constants.h"
#include "platform/dsp/floor_div.h"
#include "platform/dsp/value_map.h"

namespace quavel {
namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr int kPhases = VideoBank::kPhases;

// The lag's products resolve |f - centre| up to rate / (2 lag): kLagSteps,
// or fewer where that would resolve less than kLagResolveHz. With more, the
// angles of sync, black and white come round so far that white scores as
// sync against black.
int LagStepsFor(double decimatedRateHz) {
  return std::clamp(static_cast<int>(decimatedRateHz / (2 * kLagResolveHz)), 1, kLagSteps);
}

int Products(double seconds, double rateHz) { return static_cast<int>(std::lround(seconds * rateHz)); }

GateWindows WindowsFor(double rateHz, int lagSteps) {
  GateWindows w;
  w.snrHalf = static_cast<int>(std::lround(kSnrWindowS * rateHz / 2));
  w.behind = std::max(1, Products(kSyncBehindS, rateHz));
  w.ahead = std::max(1, Products(kSyncAheadS, rateHz));
  w.startAhead = std::max(1, Products(kSyncStartAheadS, rateHz));
  w.pulseBehind = Products(kPulseEndBehindS, rateHz);
  w.pulseAhead = std::min(w.snrHalf, Products(kPulseEndAheadS, rateHz));
  w.headerBitAhead = std::min(w.snrHalf, Products(kHeaderBitAheadS, rateHz));
  w.pulseMargin = static_cast<int>(std::lround(kPulseEndMarginPeriods * kClockPeriodS * rateHz));
  // A product's angle for a tone of f is a(f) = 2 pi (f - centre) lag / rate.
  const double syncAngle = kTwoPi * (kSyncToneHz - kDiscriminatorCentreHz) / rateHz * lagSteps;
  const double blackAngle = kTwoPi * (1500.0 - kDiscriminatorCentreHz) / rateHz * lagSteps;
  w.scoreRe = std::cos(syncAngle) - std::cos(blackAngle);
  w.scoreIm = std::sin(syncAngle) - std::sin(blackAngle);
  return w;
}

// Products a click's neighbours reach beyond the video filter's half span.
int ClickReach(double rateHz) { return static_cast<int>(std::ceil((kClickNearPeriods + 1) * kClockPeriodS * rateHz)); }

}  // namespace

int ConverterDecimation(int sampleRateHz) {
  if (sampleRateHz < 6000) throw std::invalid_argument("audio sample rate below 6000 Hz");
  return std::max(1, static_cast<int>(sampleRateHz / kMinDecimatedRateHz));
}

ConverterChain::ConverterChain(int sampleRateHz, double videoSpanS, bool robust)
    : rateHz_(sampleRateHz),
      robust_(robust),
      decimation_(ConverterDecimation(sampleRateHz)),
      decimatedRateHz_(static_cast<double>(sampleRateHz) / decimation_),
      lagSteps_(LagStepsFor(decimatedRateHz_)),
      phasesPerSample_(static_cast<double>(kPhases) / decimation_),
      ring_(BandPass(sampleRateHz, kDiscriminatorCentreHz),
            LagProduct(decimatedRateHz_, kDiscriminatorCentreHz, lagSteps_), decimation_, lagSteps_, robust,
            kPictureArcFromHz, decimatedRateHz_),
      banks_(videoSpanS, kVideoSpanMaxS, kVideoBanks, kFullSpanSnrDb, decimatedRateHz_, robust),
      tones_(decimatedRateHz_, kSyncToneHz),
      windows_(WindowsFor(decimatedRateHz_, lagSteps_)),
      snrCeiling_(banks_.FullSpanSnr()) {
  if (snrCeiling_.snr <= std::max(kStrayStartSnr, kMissingPulseSnr))
    throw std::logic_error("a rule reads the in-band SNR above its ceiling");
  // One reading reaches from the window behind to the readings a few periods
  // on (a click's neighbours) and the end of the noise estimate's window.
  const GateWindows& w = windows_;
  const int longest = banks_.Longest().length;
  const int clickReach = ClickReach(decimatedRateHz_);
  const int ahead = std::max({w.ahead, longest / 2 + clickReach, w.snrHalf});
  const int behind = std::max({w.behind, longest / 2 + clickReach, w.snrHalf, w.pulseBehind + 2});
  if (robust_ ? ahead + behind + lagSteps_ + 4 > ProductRing::kSize : longest + lagSteps_ + 2 > ProductRing::kSize)
    throw std::invalid_argument("converter windows longer than the ring");
}

std::int64_t ConverterChain::LookaheadSamples() const {
  // Centre of the newest product used, in input samples: half the longest
  // video span; when robust, also the sync gate's window ahead, the readings
  // up to kClickNearPeriods + 1 periods on and half the noise estimate's
  // window (the longest of these).
  const int longest = banks_.Longest().length;
  const int clickReach = ClickReach(decimatedRateHz_);
  const int ahead =
      robust_ ? std::max({windows_.ahead + 1, longest / 2 + 2 + clickReach, windows_.snrHalf + 1}) : longest / 2 + 2;
  return static_cast<std::int64_t>(ahead + (lagSteps_ + 1) / 2) * decimation_ +
         static_cast<std::int64_t>(ring_.BandPassStage().DelaySamples()) + 1 + ring_.ReachSamples();
}

std::int64_t ConverterChain::PhasePosition(DeviceTime t) const {
  // Product i describes the input around sample i*D - delay - lag*D/2, so t
  // lies at decimated position (t*rate + delay + lag*D/2) / D; q is that
  // position in 1/kPhases steps, rounded. (Double precision keeps it exact
  // to far below a step for days of device time.) The sum is positive, so
  // the conversion's truncation is the floor (without a call for it).
  const double samplePosition = static_cast<double>(std::max<std::int64_t>(0, t.Nanoseconds())) * 1e-9 * rateHz_;
  return static_cast<std::int64_t>(
      (samplePosition + ring_.BandPassStage().DelaySamples() + 0.5 * lagSteps_ * decimation_) * phasesPerSample_ +
      0.5);
}

std::int64_t ConverterChain::CentreOf(std::int64_t q) { return FloorDiv(q, kPhases); }

std::int64_t ConverterChain::Centre(DeviceTime t) const { return CentreOf(PhasePosition(t)); }

DiscriminatorReading ConverterChain::Reading(std::size_t bank, DeviceTime t, bool rootWeights, SampleWindow& audio) {
  return ReadingAt(bank, PhasePosition(t), rootWeights, audio);
}

DiscriminatorReading ConverterChain::ReadingAt(std::size_t bank, std::int64_t q, bool rootWeights,
                                               SampleWindow& audio) {
  const VideoBank& b = banks_[bank];
  const std::int64_t half = (b.protoLength - 1) / 2;
  const std::int64_t top = FloorDiv(q + half, kPhases);
  const auto phase = static_cast<int>(q + half - top * kPhases);
  return ring_.Filter(b, phase, top, rootWeights, audio);
}

std::uint8_t ConverterChain::SpanValue(std::size_t bank, DeviceTime t, bool rootWeights, SampleWindow& audio) {
  return ConverterValueForFrequency(Reading(bank, t, rootWeights, audio).frequencyHz);
}

std::uint8_t ConverterChain::PlainValue(DeviceTime t, SampleWindow& audio) {
  const DiscriminatorReading reading = Reading(0, t, false, audio);
  if (reading.amplitude < kSilenceAmplitude) return 0;
  return ConverterValueForFrequency(reading.frequencyHz);
}

double ConverterChain::InBandSnr(std::int64_t centre, SampleWindow& audio) {
  return ring_.SnrUpTo(centre - windows_.snrHalf, centre + windows_.snrHalf, snrCeiling_, audio);
}

}  // namespace quavel
