// The received audio as an analytic signal at a reduced rate, held over a
// whole picture, and the frequency read from it over any stretch of time:
//
//   1. above 12 kHz a real low-pass and decimation to 8..12 kHz;
//   2. a complex band-pass around 1900 Hz, its width fitted to the mode's
//      dot (a fine dot spreads the tones' spectrum, a coarse one lets the
//      filter shut out more noise);
//   3. a reading: the phase steps of the outputs (one-step lag products)
//      summed over the stretch, each by its overlap with it; the angle of
//      the sum is the mean frequency over the stretch.
//
// The envelope's moments per stretch give the in-band SNR (envelope_snr.h).
#pragma once

#include <complex>
#include <cstdint>
#include <vector>

#include "platform/dsp/sample_window.h"

namespace quavel::colour {

// A FIR of real or complex taps evaluated at chosen samples of a real
// input, eight taps a step in vector lanes.
class Fir {
 public:
  // taps[k] weighs the sample k steps before the newest; imag: the taps'
  // imaginary parts (empty for a real FIR).
  explicit Fir(const std::vector<float>& taps, const std::vector<float>& imag = {});
  // Samples a output reads: the taps padded with zeros to a multiple of 8.
  int Length() const { return length_; }
  // The group delay of symmetric taps, in samples.
  double Delay() const { return delay_; }
  // The output for samples x[0 .. Length() - 1], the newest last.
  std::complex<float> Apply(const float* x) const;

 private:
  int length_ = 0;
  double delay_ = 0;
  std::vector<float> re_, im_;  // time-reversed, the padding's zeros first
};

struct TrackDesign {
  int decimation = 1;
  double rateHz = 0;            // after decimation
  double halfWidthHz = 0;       // the band-pass's 6 dB cut-off either side of 1900 Hz
  double transitionHz = 0;
};

// The band-pass for audio of sampleRateHz carrying dots of dotMs.
TrackDesign DesignTrack(int sampleRateHz, double dotMs);

class FrequencyTrack {
 public:
  // Holds the outputs for input samples [firstSample, lastSample).
  FrequencyTrack(int sampleRateHz, const TrackDesign& design, std::int64_t firstSample, std::int64_t lastSample);

  // Computes the outputs up to input sample `upTo` (exclusive), reading the
  // window forward.
  void ReadUpTo(std::int64_t upTo, SampleWindow& audio);
  std::int64_t ReadSoFar() const { return next_; }

  // The mean frequency over [fromS, toS] (seconds from the window's sample 0).
  double MeanHz(double fromS, double toS) const;
  // The in-band SNR (power ratio) over [fromS, toS] from the envelope's moments.
  double Snr(double fromS, double toS) const;
  double RateHz() const { return design_.rateHz; }

 private:
  double Position(double seconds) const;  // in output steps
  int rateHz_;
  TrackDesign design_;
  Fir lowPass_, band_;
  double delaySamples_ = 0;  // of both stages, in input samples
  std::int64_t first_, last_, next_;
  std::vector<std::complex<float>> z_;
  std::vector<float> decimated_;  // stage 1's outputs, the band-pass's input
  std::vector<float> chunk_;
};

}  // namespace quavel::colour
