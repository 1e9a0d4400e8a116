// The received audio as an analytic signal at a reduced rate, held over a
// whole picture, and the frequency read from it over any stretch of time:
//
//   1. above 12 kHz a real low-pass and decimation to 11..12 kHz;
//   2. a complex band-pass around 1900 Hz, its width fitted to the mode's
//      dot (a fine dot spreads the tones' spectrum); in noise a stretch is
//      passed through a narrower one as well (fewer clicks, less noise);
//   3. a reading: the phase steps of the outputs (one-step lag products)
//      summed over the stretch, each by its overlap with it; the angle of
//      the sum is the mean frequency over the stretch.
//
// The envelope's moments over a stretch give the in-band SNR (envelope_snr.h).
#pragma once

#include <complex>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/dsp/sample_window.h"

namespace quavel::colour {

// A FIR of real or complex taps, eight taps a step in vector lanes.
class Fir {
 public:
  // taps[k] weighs the sample k steps before the newest; imag: the taps'
  // imaginary parts (empty for a real FIR).
  explicit Fir(const std::vector<float>& taps, const std::vector<float>& imag = {});
  // Samples an output reads: the taps padded with zeros to a multiple of 8.
  int Length() const { return length_; }
  // The group delay of symmetric taps, in samples.
  double Delay() const { return delay_; }
  // The output for real samples x[0 .. Length() - 1], the newest last.
  std::complex<float> Apply(const float* x) const;
  // The same for complex samples.
  std::complex<float> Apply(const std::complex<float>* x) const;

 private:
  int length_ = 0;
  double delay_ = 0;
  std::vector<float> re_, im_;  // time-reversed, the padding's zeros first
};

// A complex band-pass around 1900 Hz (and centreShiftHz): 6 dB cut-off
// halfWidthHz either side.
Fir BandPassAround(double rateHz, double halfWidthHz, double transitionHz, double centreShiftHz = 0);

// Analytic samples at a steady rate and the instant each stands for.
class AnalyticTrack {
 public:
  AnalyticTrack(double rateHz, double originS) : rateHz_(rateHz), originS_(originS) {}
  // The mean frequency over [fromS, toS] (seconds from the window's sample
  // 0); parabolic: the phase steps weighed 1 - x^2 across the stretch, the
  // least noisy estimate of a steady tone.
  double MeanHz(double fromS, double toS, bool parabolic = false) const;
  // The in-band SNR (power ratio) over [fromS, toS] from the envelope's moments.
  double Snr(double fromS, double toS) const;
  // The mean envelope power over [fromS, toS].
  double Power(double fromS, double toS) const;
  double RateHz() const { return rateHz_; }
  // [fromS, toS] through `band` as a track of its own.
  AnalyticTrack Through(const Fir& band, double fromS, double toS) const;

  std::vector<std::complex<float>> z;

 private:
  double Position(double seconds) const { return (seconds - originS_) * rateHz_; }
  double rateHz_, originS_;  // z[0] stands for originS_
};

struct TrackDesign {
  int decimation = 1;
  double rateHz = 0;       // after decimation
  double halfWidthHz = 0;  // the band-pass's 6 dB cut-off either side of 1900 Hz
  double transitionHz = 0;
};

// The band-pass for audio of sampleRateHz carrying dots of dotMs, at most
// mostHalfWidthHz wide either side (0: as wide as the dots want).
TrackDesign DesignTrack(int sampleRateHz, double dotMs, double mostHalfWidthHz = 0);

// The track of input samples [firstSample, lastSample), read forward. A
// receiver mistuned by tunedHz: the band-pass is centred that much higher,
// and its outputs are moved down by the offset SetOffsetHz names (at first
// tunedHz), so the track holds the tones as sent.
class FrequencyTrack {
 public:
  FrequencyTrack(int sampleRateHz, const TrackDesign& design, std::int64_t firstSample, std::int64_t lastSample,
                 double tunedHz = 0);
  // Computes the outputs up to input sample `upTo` (exclusive).
  void ReadUpTo(std::int64_t upTo, SampleWindow& audio);
  // The offset taken out of the outputs computed from now on (a drift).
  void SetOffsetHz(double hz) { offsetHz_ = hz; }
  double OffsetHz() const { return offsetHz_; }
  std::int64_t ReadSoFar() const { return next_; }
  const AnalyticTrack& Track() const { return track_; }
  const TrackDesign& Design() const { return design_; }

 private:
  TrackDesign design_;
  Fir lowPass_, band_;
  std::int64_t last_, next_;
  AnalyticTrack track_;
  std::vector<float> decimated_;  // stage 1's latest outputs, the band-pass's input
  std::vector<float> chunk_;
  void MixDown(std::span<std::complex<float>> z);
  double offsetHz_ = 0;
  double phase_ = 0;  // the mix's phase at the next output, in radians
};

}  // namespace quavel::colour
