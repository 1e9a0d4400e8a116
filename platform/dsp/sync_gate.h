// The sync gate: on received audio, whether a reading is sync (below
// kSyncLimit) or picture, decided from the reading's features and the gate's
// state by an ordered table of rules, the first that holds deciding. Windows
// sum the products' directions: "sync" reads below kSyncToneLimitHz, "steady"
// has a coherence from kSyncSteadyCoherence; "after sync" is a reading that
// follows a low one (at most 1.5 periods before) or steady sync behind
// (kSyncBehindS). A hold reads 15; "picture" reads the median of the picture
// readings around (kClickNearPeriods), since the video filter spreads a
// click over its span. In precedence order (what: why, constant):
//
// noise-free      no rule: the loopback's audio is noise-free
// silence         no rule: silence reads 0 (kSilenceAmplitude)
// stray hold      a hold starting a pulse far from the line timing's, weak: picture; noise in fades (kStrayStartSnrDb)
// sync ahead      after sync the window ahead reads sync: the pulse goes on (kSyncAheadS)
// detector holds  after sync the tone bank finds sync ahead: fades pull the reading up (kSyncToneHoldRatio)
// detector ends   a picture tone took over: held only while the next period reads low (kSyncToneEndRatio)
// burst           shortly after steady sync no clean tone ahead: a burst or fade (kSyncBurstHoldS, kSyncCleanSnrDb)
// pulse ending    after sync one of the next two periods reads low: a lone high reading ends no pulse
// end ahead       the pulse's end, located over the whole pulse, lies ahead: long fades (kPulseEndMarginPeriods)
// mixed paths     just after low, next below kMixedLimit too, sync ahead: a second path on sync (kMixedToneRatio)
// header bit      a low reading before a steady header bit: picture; 1300 Hz reads low in noise (kHeaderBitAheadS)
// click           a low reading, no sync behind, picture ahead or no low one next: picture; a click (kClickNearPeriods)
// stray start     a pulse starting far from the line timing's, weak: picture; noise in fades (kStrayStartMarginS)
// missing pulse   in a pulse the line timing expects that a fade hid: sync; else a line is lost (kMissingPulseSnrDb)
// longer span     picture in noise: the span the SNR calls for, products by their root; less noise (kVideoSpanMaxS)
// picture         the base span's picture reading
// sync            the base span's sync reading: a pulse starts or goes on
//
// The hold rules apply only while the line timing's pulse is not
// kHoldPastEndPeriods behind in a weak signal, and start no pulse in a header
// bit. Noiseless readings are left to the base span: at a clean pulse's end
// the window ahead has turned and the next periods read high, and a pulse's
// first low reading has low ones after it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/device_time.h"
#include "platform/dsp/converter_chain.h"
#include "platform/dsp/line_pulse_timing.h"

namespace quavel {

enum class SyncRule : std::uint8_t {
  NoiseFree,
  Silence,
  StrayHold,
  SyncAhead,
  DetectorHolds,
  DetectorEnds,
  Burst,
  PulseEnding,
  EndAhead,
  MixedPaths,
  HeaderBit,
  Click,
  StrayStart,
  MissingPulse,
  LongerSpan,
  Picture,
  Sync,
};
inline constexpr int kSyncRules = static_cast<int>(SyncRule::Sync) + 1;
std::string_view SyncRuleName(SyncRule rule);

// What the gate remembers from one reading to the next.
struct SyncState {
  std::int64_t lastReadingNs = -1;  // -1: none yet
  std::uint8_t lastValue = 0;
  std::int64_t steadySyncNs = -1;  // the last reading with a steady sync tone behind it
  std::int64_t pulseStartNs = -1;  // the first low reading of the latest pulse
  std::int64_t runStartNs = -1;    // the first reading of the run of low readings under way
  std::int64_t lastOwnLowNs = -1;  // the last low reading not filled in
  std::int64_t fillingEndNs = -1;  // the predicted end of the pulse being filled in
  LinePulseTiming timing;
};

// The features of one reading. Each is measured on first use and at most
// once per reading, so a reading pays only for what its rules look at.
class ReadingFeatures {
 public:
  ReadingFeatures(ConverterChain& chain, SampleWindow& audio, const SyncState& state, DeviceTime t, bool robust);

  const DeviceTime t;
  const bool robust;
  DiscriminatorReading base;  // the base span's reading
  bool silent = false;
  std::uint8_t value = 0;  // the base span's value
  bool afterLow = false;   // the last reading, at most 1.5 periods before, was low

  bool SyncBehind();  // the last kSyncBehindS hold a steady sync tone
  bool Overlong();    // past the line timing's pulse end by kHoldPastEndPeriods, weak signal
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
  std::optional<bool> syncBehind_, overlong_, headerBit_, pulseEndAhead_;
  std::optional<WindowSum> ahead_, behind_, startAhead_;
  std::optional<double> toneRatio_, snrAhead_, inBandSnr_;
  std::optional<std::size_t> bank_;
  std::array<std::optional<std::uint8_t>, 2> next_;
  std::optional<std::optional<std::int64_t>> predictedEnd_;
  std::optional<std::uint8_t> clickValue_;
};

struct SyncDecision {
  std::uint8_t value = 0;
  SyncRule rule = SyncRule::NoiseFree;
};

// The first rule of the table that holds, and the value it gives.
SyncDecision DecideSync(ReadingFeatures& f);
// The state after a reading decided so (the only place the state changes).
void UpdateSync(SyncState& state, ReadingFeatures& f, const SyncDecision& decision);

}  // namespace quavel
