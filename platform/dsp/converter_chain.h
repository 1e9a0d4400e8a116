// The converter's chain assembled: band-pass, lag products and their ring,
// the video banks and the tone bank, with device time mapped to decimated
// positions, and the sync gate's windows in products.
#pragma once

#include <cstdint>

#include "platform/device_time.h"
#include "platform/dsp/product_ring.h"
#include "platform/dsp/tone_bank.h"
#include "platform/dsp/video_filter.h"

namespace quavel {

// Input samples to one band-pass output: the decimated rate is 11025 Hz or
// more (the input's own below that).
int ConverterDecimation(int sampleRateHz);

// The sync gate's windows and margins, in decimated products.
struct GateWindows {
  int behind = 0, ahead = 0, startAhead = 0, headerBitAhead = 0;
  int pulseBehind = 0, pulseAhead = 0, pulseMargin = 0;
  int snrHalf = 0;                  // either side of a reading in the in-band SNR
  double scoreRe = 0, scoreIm = 0;  // a product's sync-against-black score: re scoreRe + im scoreIm
};

class ConverterChain {
 public:
  // robust: the longer video spans and what the sync gate reads.
  ConverterChain(int sampleRateHz, double videoSpanS, bool robust);

  // Decimated position of device time t in 1/kPhases steps.
  std::int64_t PhasePosition(DeviceTime t) const;
  // The decimated product nearest to t, and to phase position q.
  std::int64_t Centre(DeviceTime t) const;
  static std::int64_t CentreOf(std::int64_t q);
  // The video filter of bank k at t.
  DiscriminatorReading Reading(std::size_t bank, DeviceTime t, bool rootWeights, SampleWindow& audio);
  // The same at phase position q.
  DiscriminatorReading ReadingAt(std::size_t bank, std::int64_t q, bool rootWeights, SampleWindow& audio);
  // The value of bank k's reading at t, without the silence rule.
  std::uint8_t SpanValue(std::size_t bank, DeviceTime t, bool rootWeights, SampleWindow& audio);
  // The base span's value at t: 0 in silence.
  std::uint8_t PlainValue(DeviceTime t, SampleWindow& audio);
  // The in-band SNR over kSnrWindowS around the product `centre`, up to the
  // base span's bound: above it the span and every rule read alike.
  double InBandSnr(std::int64_t centre, SampleWindow& audio);

  std::int64_t LookaheadSamples() const;
  void Invalidate(std::int64_t fromSample) { ring_.Invalidate(fromSample); }

  ProductRing& Ring() { return ring_; }
  const ProductRing& Ring() const { return ring_; }
  const VideoBanks& Banks() const { return banks_; }
  const ToneBank& Tones() const { return tones_; }
  const GateWindows& Windows() const { return windows_; }
  int Decimation() const { return decimation_; }
  int LagSteps() const { return lagSteps_; }
  int BandPassLength() const { return ring_.BandPassStage().Length(); }

 private:
  int rateHz_;
  bool robust_;
  int decimation_;
  double decimatedRateHz_;
  int lagSteps_;
  double phasesPerSample_;  // video filter phases per input sample
  ProductRing ring_;
  VideoBanks banks_;
  ToneBank tones_;
  GateWindows windows_;
  SnrCeiling snrCeiling_;
};

}  // namespace quavel
