// The converter's frequency discriminator: a band-limited estimate of the
// frequency of the received audio around each strobe instant, computed
// lazily at the strobe instants only.
//
//   1. Complex band-pass around 1900 Hz (Kaiser low-pass prototype shifted up,
//      6 dB cut-off +-1800 Hz, transition 600..3000 Hz from the centre, 50 dB
//      stop band: passes 1100..2700 Hz within 0.5 dB; the negative-frequency
//      image of a tone at f lies 1900 + f Hz off the centre, so from 1100 Hz
//      up every image falls in the stop band: at 11025 Hz, where the design
//      has 13 taps, 36 dB down for 1100 Hz, 43 dB for 1200 Hz and 50 dB from
//      1500 Hz on; 50 dB at 44100 and 48000 Hz), evaluated only at every
//      D-th input sample (decimated rate 11025..22050 Hz, or the input rate
//      below 11025 Hz).
//   2. Lag products z[i] conj(z[i - kLagSteps]) turned back by the centre's
//      own phase step: the angle of one is the phase advance of (f - centre)
//      over the lag (about 0.36 ms).
//   3. Video filter: the products summed with a parabolic weight over
//      kVideoSpanS centred on the strobe (a polyphase bank, so the sum sits on
//      the exact instant; the simulated device looks a little ahead in the
//      audio, so readings carry no filter delay), and the frequency taken
//      from the angle of that sum. Parabolic weights on phase steps are the
//      minimum-variance estimate of a constant frequency in white noise over
//      a given span, and the angle of the sum weighs every step by its
//      magnitude, so samples that noise has nearly cancelled count little
//      (no clicks).
//   4. value = clamp(round(65 + 0.225 (f - 1500 Hz)), 0, 255); 0 while the
//      in-band level is below kSilenceAmplitude (no signal).
//
// Noise against edge sharpness: the span sets both. The receivers take one
// reading per 512 us clock period and need steady tones read cleanly in
// noise (10 dB SNR over the full band of 11025 Hz audio: about 96% of fax
// pixels within one grey level) more than they need a pixel edge finished
// within exactly one period. The whole response spans about 0.8 ms either
// side of the strobe: one period before or after a black-to-white step a
// reading is within 4 converter values of its level (2.4% of the swing),
// from 1.5 periods on within 1.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/device/device_time.h"
#include "platform/device/sample_window.h"

namespace quavel {

// Converter value of a steady frequency in Hz (no silence rule).
std::uint8_t ConverterValueForFrequency(double frequencyHz);

inline constexpr double kDiscriminatorCentreHz = 1900.0;
// Span of the video filter's parabolic weight. With the lag's own averaging
// the response to the frequency is -6 dB at 640 Hz, -20 dB at 1.04 kHz and
// at most -24 dB from 1.1 kHz on; a step settles to 2.4% within 512 us
// either side and to 0.3% within 768 us (the band-pass adds its own 0.3 ms).
// The frequency noise falls as span^-1.5: longer spans are quieter but
// settle later.
inline constexpr double kVideoSpanS = 1.17e-3;
// Decimated samples between the two ends of a lag product.
inline constexpr int kLagSteps = 4;
// Peak amplitude (of full scale 1.0) below which the input counts as no signal
// (about -54 dBFS).
inline constexpr double kSilenceAmplitude = 0.002;

struct DiscriminatorReading {
  double frequencyHz = 0;
  double amplitude = 0;  // peak amplitude of the in-band signal, of full scale
};

class Discriminator {
 public:
  // videoSpanS: span of the video filter's weight; shorter settles faster
  // after a change but is noisier (for noise-free input such as the loopback).
  explicit Discriminator(int sampleRateHz, double videoSpanS = kVideoSpanS);

  // Converter value at device time t (t >= 0).
  std::uint8_t ValueAt(DeviceTime t, SampleWindow& audio);
  // The filtered frequency and level behind ValueAt.
  DiscriminatorReading ReadingAt(DeviceTime t, SampleWindow& audio);
  // Audio from sample `fromSample` on has changed (loopback rendering): drop
  // whatever was computed from it.
  void Invalidate(std::int64_t fromSample);
  // Input samples beyond the strobe's own sample that a reading looks at.
  std::int64_t LookaheadSamples() const;
  int Decimation() const { return decimation_; }
  int PreFilterLength() const { return preLength_; }
  int VideoFilterLength() const { return videoLength_; }

 private:
  void Ensure(std::int64_t low, std::int64_t high, SampleWindow& audio);
  void ComputeBandPass(std::int64_t i, const float* window);  // window: the output's input samples
  void ComputeProduct(std::int64_t i);

  int rateHz_;
  int decimation_;
  double decimatedRateHz_;
  int preLength_;                     // band-pass taps, padded to a multiple of 8
  double preDelaySamples_;            // band-pass group delay
  std::vector<float> preRe_, preIm_;  // complex band-pass taps, time-reversed
  int videoProtoLength_;              // video prototype length at kPhases times the decimated rate
  int videoLength_;                   // video taps per phase minus one
  std::vector<double> videoTaps_;     // [phase][tap], (videoLength_ + 1) per phase
  double phasesPerSample_;            // video filter phases per input sample
  double centreCos_, centreSin_;      // the centre frequency's phase step per decimated sample
  double hzPerRad_;                   // phase advance over the lag (rad) to Hz

  static constexpr int kRing = 64;
  static constexpr int kPhases = 64;
  // The last kRing decimated band-pass outputs, their level and lag product.
  std::array<float, kRing> re_{}, im_{};
  std::array<double, kRing> amplitude_{}, productRe_{}, productIm_{};
  bool any_ = false;
  std::int64_t low_ = 0, high_ = 0;  // band-pass outputs valid for [low_, high_]
};

}  // namespace quavel
