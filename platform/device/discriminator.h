// The converter's frequency discriminator: a band-limited estimate of the
// instantaneous frequency of the received audio, computed lazily at the
// strobe instants only.
//
//   1. Complex band-pass around 1750 Hz (Kaiser low-pass prototype shifted up,
//      6 dB cut-off +-2000 Hz, transition 1100..2900 Hz, 60 dB stop band, so
//      the image at negative frequencies is suppressed), evaluated only at
//      every D-th input sample (decimated rate about 4.4..8.8 kHz).
//   2. Phase step between consecutive decimated outputs -> frequency.
//   3. Video low-pass on the frequency sequence (Kaiser, 6 dB cut-off
//      kVideoCutoffHz, 40 dB), as a polyphase bank so it is evaluated at the
//      exact strobe instant, centred on it (the simulated device looks a
//      little ahead in the audio, so readings carry no filter delay).
//   4. value = clamp(round(65 + 0.225 (f - 1500 Hz)), 0, 255); 0 while the
//      in-band level is below kSilenceAmplitude (no signal).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/device/device_time.h"
#include "platform/device/sample_window.h"

namespace quavel {

// Converter value of a steady frequency in Hz (no silence rule).
std::uint8_t ConverterValueForFrequency(double frequencyHz);

inline constexpr double kDiscriminatorCentreHz = 1750.0;
inline constexpr double kVideoCutoffHz = 700.0;
// Peak amplitude (of full scale 1.0) below which the input counts as no signal
// (about -54 dBFS).
inline constexpr double kSilenceAmplitude = 0.002;

struct DiscriminatorReading {
  double frequencyHz = 0;
  double amplitude = 0;  // peak amplitude of the in-band signal, of full scale
};

class Discriminator {
 public:
  explicit Discriminator(int sampleRateHz);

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
  void ComputeFrequency(std::int64_t i);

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
  double hzPerRad_;                   // phase step (rad per decimated sample) to Hz

  static constexpr int kRing = 64;
  static constexpr int kPhases = 64;
  // The last kRing decimated band-pass outputs, their level and frequency.
  std::array<float, kRing> re_{}, im_{};
  std::array<double, kRing> amplitude_{}, frequencyHz_{};
  bool any_ = false;
  std::int64_t low_ = 0, high_ = 0;  // band-pass outputs valid for [low_, high_]
};

}  // namespace quavel
