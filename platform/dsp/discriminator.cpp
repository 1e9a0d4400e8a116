// The converter's face (see discriminator.h). Work per reading: new
// band-pass outputs since the last reading (5.6..6.1 per 512 us clock
// period, PreFilterLength() complex taps each, one complex lag product
// each), then one video-filter sum of VideoFilterLength() + 1 taps and one
// atan2. With the sync gate also the features its rules look at, each
// measured once: the directions over the windows behind and ahead (behind,
// on picture tones, a sign test a product), the noise estimate from running
// sums (above the base span's bound without a root or division), the tone
// bank, one pass over the products of a pulse to locate its end, and around
// a click four more video-filter sums. The line timing is refitted once per
// pulse end.
#include "platform/dsp/discriminator.h"

namespace quavel {

Discriminator::Discriminator(int sampleRateHz, double videoSpanS, bool robust)
    : robust_(robust), chain_(sampleRateHz, videoSpanS, robust) {}

DiscriminatorReading Discriminator::ReadingAt(DeviceTime t, SampleWindow& audio) {
  if (chain_.Banks().Count() == 1) return chain_.Reading(0, t, false, audio);
  const double snr = chain_.InBandSnr(chain_.Centre(t), audio);
  return chain_.Reading(chain_.Banks().For(snr), t, false, audio);
}

SyncDecision Discriminator::DecisionAt(DeviceTime t, SampleWindow& audio) {
  ReadingFeatures features(chain_, audio, state_, t, robust_);
  const SyncDecision decision = DecideSync(features);
  UpdateSync(state_, features, decision);
  return decision;
}

}  // namespace quavel
