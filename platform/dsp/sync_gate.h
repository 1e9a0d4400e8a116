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
// A reading is asked only of the rules that can hold for its kind (low
// starting a pulse, low after a low one, high, high after sync).
// The hold rules apply only while the line timing's pulse is not
// kHoldPastEndPeriods behind in a weak signal, and start no pulse in a header
// bit. Noiseless readings are left to the base span: at a clean pulse's end
// the window ahead has turned and the next periods read high, and a pulse's
// first low reading has low ones after it.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/dsp/reading_features.h"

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

struct SyncDecision {
  std::uint8_t value = 0;
  SyncRule rule = SyncRule::NoiseFree;
};

// The first rule of the table that holds, and the value it gives.
SyncDecision DecideSync(ReadingFeatures& f);
// The state after a reading decided so (the only place the state changes).
void UpdateSync(SyncState& state, ReadingFeatures& f, const SyncDecision& decision);

}  // namespace quavel
