// The converter's frequency discriminator: a band-limited estimate of the
// frequency of the received audio at each strobe instant, computed lazily at
// the strobe instants only.
//
//   1. band_pass.h     complex band-pass around kDiscriminatorCentreHz,
//                      evaluated at every D-th input sample (decimated rate
//                      11025..22050 Hz, or the input rate below 11025 Hz),
//                      narrower below 7200 Hz, where white's image comes near;
//                      on received audio a steady carrier found in the
//                      outputs is subtracted (carrier_remover.h), and they
//                      are turned back by the tuning offset measured from
//                      them (offset_estimator.h), outside its dead band;
//   2. lag_product.h   lag products of the band-pass outputs, whose angle is
//                      the frequency's offset from the centre (4 decimated
//                      samples apart, 3 below 8000 Hz);
//   3. video_filter.h  the products summed with a parabolic weight centred on
//                      the strobe, and the frequency taken from the sum's angle
//                      (the simulated device looks a little ahead in the
//                      audio, so readings carry no filter delay);
//   4. value_map.h     the frequency to a converter value; 0 while the in-band
//                      level is below kSilenceAmplitude;
//   5. sync_gate.h     on received audio, the sync gate's rules, which read the
//                      estimators (envelope_snr.h, tone_bank.h,
//                      direction_sum.h) and the line timing
//                      (line_pulse_timing.h); the video span grows with the noise.
//
// Steady tones and noiseless signals read exactly as in 1 to 4: no rule
// changes a reading of a clean signal, and a tuned signal's measured offset
// lies in the dead band. A steady tone carries no sync pulses, so the tune
// meter shows the true tone, unless a picture received before it left an
// offset measured (the measure holds until pulses or a header say otherwise). The constants are in
// converter_constants.h; the measured figures behind them are in
// bench/reception/NOTES.md.
#pragma once

#include <cstdint>

#include "platform/device_time.h"
#include "platform/dsp/converter_chain.h"
#include "platform/dsp/converter_constants.h"
#include "platform/dsp/sample_window.h"
#include "platform/dsp/sync_gate.h"
#include "platform/dsp/value_map.h"

namespace quavel {

class Discriminator {
 public:
  // videoSpanS: span of the video filter's weight; shorter settles faster
  // after a change but is noisier (for noise-free input such as the loopback).
  // robust: the sync gate and the video span adapting to the noise (off for
  // noise-free input).
  explicit Discriminator(int sampleRateHz, double videoSpanS = kVideoSpanS, bool robust = true);

  // Converter value at device time t (t >= 0). Times passed in never
  // decrease (the sync gate follows the readings).
  std::uint8_t ValueAt(DeviceTime t, SampleWindow& audio) { return DecisionAt(t, audio).value; }
  // The value and the rule of the sync gate that gave it.
  SyncDecision DecisionAt(DeviceTime t, SampleWindow& audio);
  // The filtered frequency and level behind ValueAt (before the sync gate).
  DiscriminatorReading ReadingAt(DeviceTime t, SampleWindow& audio);
  // The tuning offset measured from the received audio and taken out of it
  // (with the sync gate's rules only; see offset_estimator.h).
  const OffsetEstimator& Tuning() const { return chain_.Ring().Tuning(); }
  // Audio from sample `fromSample` on has changed (loopback rendering): drop
  // whatever was computed from it.
  void Invalidate(std::int64_t fromSample) { chain_.Invalidate(fromSample); }
  // Input samples beyond the strobe's own sample that a reading looks at.
  std::int64_t LookaheadSamples() const { return chain_.LookaheadSamples(); }
  int Decimation() const { return chain_.Decimation(); }
  int PreFilterLength() const { return chain_.BandPassLength(); }
  // Taps per phase minus one of the base span's video filter.
  int VideoFilterLength() const { return chain_.Banks().Base().length; }

 private:
  bool robust_;
  ConverterChain chain_;
  SyncState state_;
};

}  // namespace quavel
