#include "platform/dsp/reading_features.h"

#include <algorithm>

#include "platform/dsp/converter_constants.h"
#include "platform/dsp/value_map.h"

namespace quavel {
namespace {

constexpr std::int64_t kPeriodNs = kClockPeriod.Nanoseconds();

template <typename T, typename Measure>
const T& Once(std::optional<T>& slot, Measure measure) {
  if (!slot) slot = measure();
  return *slot;
}

}  // namespace

bool IsHeaderTone(const WindowSum& w) {
  return w.coherence >= kHeaderToneCoherence && w.frequencyHz >= kSyncToneLimitHz && w.frequencyHz < kHeaderToneLimitHz;
}

ReadingFeatures::ReadingFeatures(ConverterChain& chain, SampleWindow& audio, const SyncState& s, DeviceTime time,
                                 bool robustRules)
    : t(time), robust(robustRules), state(s), chain_(chain), audio_(audio) {
  // Sync or picture is decided on the base span's reading, so the pulses'
  // edges stay where the base span puts them.
  const std::int64_t q = chain.PhasePosition(t);
  base = chain.ReadingAt(0, q, false, audio);
  silent = base.amplitude < kSilenceAmplitude;
  value = silent ? 0 : ConverterValueForFrequency(base.frequencyHz);
  afterLow = state.lastReadingNs >= 0 && state.lastValue < kSyncLimit &&
             t.Nanoseconds() - state.lastReadingNs <= PeriodsNs(kAfterLowPeriods);
  centre_ = ConverterChain::CentreOf(q);
  if (!robust || silent) return;
  syncBehind = SteadySyncBehind();
  overlong = PastTimedPulse();
}

bool ReadingFeatures::SteadySyncBehind() {
  // Most readings have only picture tones behind: no sum needed.
  if (chain_.Ring().InPictureArc(centre_ - chain_.Windows().behind + 1, centre_, audio_)) return false;
  return Behind().frequencyHz < kSyncToneLimitHz && Behind().coherence >= kSyncSteadyCoherence;
}

const WindowSum& ReadingFeatures::Behind() {
  return Once(behind_,
              [&] { return chain_.Ring().Directions(centre_ - chain_.Windows().behind + 1, centre_, audio_); });
}

const WindowSum& ReadingFeatures::Ahead() {
  return Once(ahead_, [&] { return chain_.Ring().Directions(centre_ + 1, centre_ + chain_.Windows().ahead, audio_); });
}

const WindowSum& ReadingFeatures::StartAhead() {
  return Once(startAhead_,
              [&] { return chain_.Ring().Directions(centre_ + 1, centre_ + chain_.Windows().startAhead, audio_); });
}

bool ReadingFeatures::HeaderBitAhead() {
  // A 1300 Hz bit reads 20, a few values above the sync limit, so noise takes
  // single readings of it below; over the longer window its frequency is sure.
  return Once(headerBit_, [&] {
    const WindowSum bit = chain_.Ring().Directions(centre_ + 1, centre_ + chain_.Windows().headerBitAhead, audio_);
    return bit.coherence >= kHeaderToneCoherence && bit.frequencyHz >= kSyncToneLimitHz &&
           bit.frequencyHz < kHeaderBitLimitHz;
  });
}

double ReadingFeatures::ToneRatioAhead() {
  return Once(toneRatio_, [&] {
    return chain_.Ring().SyncToneRatio(chain_.Tones(), centre_ + 1, centre_ + chain_.Windows().ahead, audio_);
  });
}

double ReadingFeatures::SnrAhead() {
  return Once(snrAhead_, [&] { return chain_.Ring().Snr(centre_ + 1, centre_ + chain_.Windows().ahead, audio_); });
}

double ReadingFeatures::InBandSnr() {
  return Once(inBandSnr_, [&] { return chain_.InBandSnr(centre_, audio_); });
}

std::size_t ReadingFeatures::Bank() {
  return Once(bank_, [&] { return chain_.Banks().For(InBandSnr()); });
}

std::uint8_t ReadingFeatures::Next(int periods) {
  return Once(next_[static_cast<std::size_t>(periods - 1)],
              [&] { return chain_.PlainValue(DeviceTime(t.Nanoseconds() + periods * kPeriodNs), audio_); });
}

const std::optional<std::int64_t>& ReadingFeatures::PredictedEnd() {
  return Once(predictedEnd_, [&] { return state.timing.PredictedEnd(t.Nanoseconds()); });
}

bool ReadingFeatures::PastTimedPulse() {
  const std::optional<std::int64_t>& end = PredictedEnd();
  if (!end) return false;
  const std::int64_t now = t.Nanoseconds();
  if (now <= *end + PeriodsNs(kHoldPastEndPeriods) || now > *end + state.timing.PulseNs()) return false;
  return InBandSnr() < kStrayStartSnr;
}

bool ReadingFeatures::PulseEndAhead() {
  // The end of the largest rise of the summed sync-against-black scores over
  // the pulse behind (from its first low reading on) and the window ahead:
  // the stretches a fade leaves faint count little. A header bit ahead
  // scores as sync against black: not a pulse, whatever the sum says.
  return Once(pulseEndAhead_, [&] {
    if (IsHeaderTone(Ahead())) return false;
    const GateWindows& w = chain_.Windows();
    std::int64_t from = centre_ - w.pulseBehind;
    // From two products before the pulse's first low reading, if that is nearer.
    if (state.pulseStartNs >= 0) from = std::max(from, chain_.Centre(DeviceTime(state.pulseStartNs)) - 2);
    return chain_.Ring().LargestRiseEnd(from, centre_ + w.pulseAhead, w.scoreRe, w.scoreIm, audio_) >
           centre_ + w.pulseMargin;
  });
}

std::uint8_t ReadingFeatures::ClickValue() {
  // The reading is most likely a click, and the video filter spreads a click
  // over its span, so the readings from kClickNearPeriods on either side
  // stand for the picture: the median of the four at kClickNearPeriods and
  // one period further, each on the span the noise calls for.
  return Once(clickValue_, [&] {
    const std::size_t bank = Bank();
    auto valueAt = [&](int periods) {
      return static_cast<int>(
          chain_.SpanValue(bank, DeviceTime(t.Nanoseconds() + periods * kPeriodNs), bank != 0, audio_));
    };
    std::array<int, 4> around{valueAt(-kClickNearPeriods - 1), valueAt(-kClickNearPeriods), valueAt(kClickNearPeriods),
                              valueAt(kClickNearPeriods + 1)};
    std::sort(around.begin(), around.end());
    return static_cast<std::uint8_t>(std::max<int>(kSyncLimit, (around[1] + around[2] + 1) / 2));
  });
}

std::uint8_t ReadingFeatures::LongerSpanValue() {
  return std::max(kSyncLimit, chain_.SpanValue(Bank(), t, true, audio_));
}

}  // namespace quavel
