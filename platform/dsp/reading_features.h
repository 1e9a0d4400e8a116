// The features the sync gate's rules read for one reading: the base span's
// reading, the direction sums behind and ahead, the envelope SNR, the tone
// bank ahead, the base span's next values, the located pulse end, the line
// timing's predicted pulse end, and the values a rule may give instead.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "platform/device_time.h"
#include "platform/dsp/converter_chain.h"
#include "platform/dsp/sync_state.h"

namespace quavel {

// The features of one reading. Each is measured on first use and at most
// once per reading, so a reading pays only for what its rules look at; and
// measured in the rules' order, a reading after a skip restarts the ring
// (and with it the envelope's running sums) where it always has.
class ReadingFeatures {
 public:
  ReadingFeatures(ConverterChain& chain, SampleWindow& audio, const SyncState& state, DeviceTime t, bool robust);

  const DeviceTime t;
  const bool robust;
  DiscriminatorReading base;  // the base span's reading
  bool silent = false;
  std::uint8_t value = 0;  // the base span's value
  bool afterLow = false;   // the last reading, at most 1.5 periods before, was low
  // What every reading of the rules needs (false for the others):
  bool syncBehind = false;  // the last kSyncBehindS hold a steady sync tone
  bool overlong = false;    // past the line timing's pulse end by kHoldPastEndPeriods, weak signal

  // Measured on first use:
  bool HeaderBitAhead();
  const WindowSum& Ahead();
  const WindowSum& Behind();
  const WindowSum& StartAhead();
  double ToneRatioAhead();
  double SnrAhead();
  double InBandSnr();
  std::size_t Bank();              // the video bank the in-band SNR calls for
  std::uint8_t Next(int periods);  // the base span's value that many periods on (1 or 2)
  bool PulseEndAhead();            // the located pulse end lies over the margin ahead
  const std::optional<std::int64_t>& PredictedEnd();
  std::uint8_t ClickValue();       // the median of the picture readings around
  std::uint8_t LongerSpanValue();  // on the span the noise calls for

  const SyncState& state;

 private:
  ConverterChain& chain_;
  SampleWindow& audio_;
  std::int64_t centre_;
  std::optional<bool> headerBit_, pulseEndAhead_;
  std::optional<WindowSum> ahead_, behind_, startAhead_;
  std::optional<double> toneRatio_, snrAhead_, inBandSnr_;
  std::optional<std::size_t> bank_;
  std::array<std::optional<std::uint8_t>, 2> next_;
  std::optional<std::optional<std::int64_t>> predictedEnd_;
  std::optional<std::uint8_t> clickValue_;

  bool SteadySyncBehind();
  bool PastTimedPulse();
};

// A steady tone from the sync limit to kHeaderToneLimitHz: a header bit,
// which the 2 ms windows cannot tell from sync by energy.
bool IsHeaderTone(const WindowSum& w);

}  // namespace quavel
