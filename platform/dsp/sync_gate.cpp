#include "platform/dsp/sync_gate.h"

#include "platform/dsp/converter_constants.h"

namespace quavel {
namespace {

constexpr std::uint8_t kSyncValue = kSyncLimit - 1;

// ---- the rules' predicates (none writes state)

// A reading that follows sync may be held: not past the line timing's
// pulse, and (right after picture) not in a header bit.
bool MayHold(ReadingFeatures& f) {
  if (f.value < kSyncLimit || f.overlong) return false;
  if (!f.afterLow && f.syncBehind && f.HeaderBitAhead()) return false;
  return f.syncBehind || f.afterLow;
}
bool SyncAhead(ReadingFeatures& f) { return MayHold(f) && f.Ahead().frequencyHz < kSyncToneLimitHz; }
bool DetectorHolds(ReadingFeatures& f) {
  return MayHold(f) && f.ToneRatioAhead() > kSyncToneHoldRatio && !IsHeaderTone(f.Ahead());
}
bool DetectorEnds(ReadingFeatures& f) {
  return MayHold(f) && f.ToneRatioAhead() < kSyncToneEndRatio && f.Next(1) < kSyncLimit;
}
bool RecentSync(ReadingFeatures& f) {
  const std::int64_t since = f.t.Nanoseconds() - f.state.steadySyncNs;
  return f.syncBehind || (f.afterLow && f.state.steadySyncNs >= 0 && since <= NanosecondsOf(kSyncBurstHoldS));
}
bool Burst(ReadingFeatures& f) {
  if (!MayHold(f) || f.ToneRatioAhead() < kSyncToneEndRatio || !RecentSync(f)) return false;
  // Clean: the envelope steady; a tone changing its frequency may turn the
  // products' directions, but never makes the envelope noisy.
  const double snr = f.SnrAhead();
  return snr < kSyncCleanSnr || (f.Ahead().coherence < kSyncSteadyCoherence && snr < kSyncSteadySnr);
}
bool PulseEnding(ReadingFeatures& f) {
  return MayHold(f) && f.ToneRatioAhead() >= kSyncToneEndRatio && (f.Next(1) < kSyncLimit || f.Next(2) < kSyncLimit);
}
bool EndAhead(ReadingFeatures& f) { return MayHold(f) && f.PulseEndAhead(); }
bool Holds(ReadingFeatures& f) {
  return SyncAhead(f) || DetectorHolds(f) || DetectorEnds(f) || Burst(f) || PulseEnding(f) || EndAhead(f);
}

bool Stray(ReadingFeatures& f) {
  const std::optional<std::int64_t>& end = f.PredictedEnd();
  if (!end) return false;
  const std::int64_t now = f.t.Nanoseconds();
  if (now >= *end - f.state.timing.PulseNs() - NanosecondsOf(kStrayStartMarginS) &&
      now <= *end + PeriodsNs(kStrayAfterEndPeriods))
    return false;
  return f.InBandSnr() < kStrayStartSnr;
}

bool NoiseFree(ReadingFeatures& f) { return !f.robust; }
bool Silence(ReadingFeatures& f) { return f.silent; }
bool StrayHold(ReadingFeatures& f) { return f.value >= kSyncLimit && !f.afterLow && Holds(f) && Stray(f); }
bool MixedPaths(ReadingFeatures& f) {
  if (f.value < kSyncLimit || f.overlong || f.value >= kMixedLimit || !f.afterLow) return false;
  // Two paths, the first turned to the picture, the second still on sync.
  const std::uint8_t next = f.Next(1);
  if (next < kSyncLimit || next >= kMixedLimit || f.HeaderBitAhead()) return false;
  return f.ToneRatioAhead() > kMixedToneRatio;
}
bool StartsHere(ReadingFeatures& f) { return f.value < kSyncLimit && !f.afterLow; }
bool HeaderBit(ReadingFeatures& f) { return StartsHere(f) && f.HeaderBitAhead(); }
bool Click(ReadingFeatures& f) {
  if (!StartsHere(f)) return false;
  if (f.Behind().frequencyHz < kSyncToneLimitHz) return false;  // late in a pulse: a start, however weak
  if (f.StartAhead().frequencyHz >= kSyncToneLimitHz && f.StartAhead().coherence >= kSyncSteadyCoherence) return true;
  return !(f.Next(1) < kSyncLimit || f.Next(2) < kSyncLimit);
}
bool StrayStart(ReadingFeatures& f) { return StartsHere(f) && Stray(f); }
bool MissingPulse(ReadingFeatures& f) {
  if (f.value < kSyncLimit) return false;
  const std::optional<std::int64_t>& end = f.PredictedEnd();
  if (!end) return false;
  const std::int64_t now = f.t.Nanoseconds(), pulse = f.state.timing.PulseNs();
  if (now < *end - pulse + PeriodsNs(kFillFromPeriods) || now > *end - PeriodsNs(kFillToPeriods)) return false;
  if (f.state.fillingEndNs == *end) return true;
  // A pulse of its own (however short) is there: the other rules read it.
  if (f.state.lastOwnLowNs >= 0 && f.state.lastOwnLowNs > *end - pulse - PeriodsNs(kOwnPulsePeriods)) return false;
  return f.InBandSnr() < kMissingPulseSnr;
}
bool LongerSpan(ReadingFeatures& f) { return f.value >= kSyncLimit && f.Bank() != 0; }
bool Picture(ReadingFeatures& f) { return f.value >= kSyncLimit; }
bool Always(ReadingFeatures&) { return true; }

enum class Outcome { Base, Sync, PictureAround, LongerSpan };

// The kinds of reading a rule can hold for, as bits: low and starting a
// pulse, low after a low one, high, and high where a hold may apply (after
// sync, not past the line timing's pulse). A rule is not asked about a
// reading of another kind: it could not hold, and would measure nothing
// before saying so, so skipping it changes nothing but the cost.
enum Kind : std::uint8_t { kLowStart = 1, kLowOn = 2, kHigh = 4, kHeld = 8, kAnyKind = 15 };
inline constexpr int kKinds = 4;

// The kind's bit's place (0 .. kKinds - 1).
int KindOf(const ReadingFeatures& f) {
  if (f.value < kSyncLimit) return f.afterLow ? 1 : 0;
  return !f.overlong && (f.syncBehind || f.afterLow) ? 3 : 2;
}

struct Rule {
  SyncRule id;
  std::string_view name;
  bool (*holds)(ReadingFeatures&);
  Outcome outcome;
  std::uint8_t kinds;
};

// In precedence order: the first that holds decides.
constexpr std::array<Rule, kSyncRules> kRules{{
    {SyncRule::NoiseFree, "noise-free", NoiseFree, Outcome::Base, kAnyKind},
    {SyncRule::Silence, "silence", Silence, Outcome::Base, kAnyKind},
    {SyncRule::StrayHold, "stray hold", StrayHold, Outcome::PictureAround, kHeld},
    {SyncRule::SyncAhead, "sync ahead", SyncAhead, Outcome::Sync, kHeld},
    {SyncRule::DetectorHolds, "detector holds", DetectorHolds, Outcome::Sync, kHeld},
    {SyncRule::DetectorEnds, "detector ends", DetectorEnds, Outcome::Sync, kHeld},
    {SyncRule::Burst, "burst", Burst, Outcome::Sync, kHeld},
    {SyncRule::PulseEnding, "pulse ending", PulseEnding, Outcome::Sync, kHeld},
    {SyncRule::EndAhead, "end ahead", EndAhead, Outcome::Sync, kHeld},
    {SyncRule::MixedPaths, "mixed paths", MixedPaths, Outcome::Sync, kHeld},
    {SyncRule::HeaderBit, "header bit", HeaderBit, Outcome::PictureAround, kLowStart},
    {SyncRule::Click, "click", Click, Outcome::PictureAround, kLowStart},
    {SyncRule::StrayStart, "stray start", StrayStart, Outcome::PictureAround, kLowStart},
    {SyncRule::MissingPulse, "missing pulse", MissingPulse, Outcome::Sync, kHigh | kHeld},
    {SyncRule::LongerSpan, "longer span", LongerSpan, Outcome::LongerSpan, kHigh | kHeld},
    {SyncRule::Picture, "picture", Picture, Outcome::Base, kHigh | kHeld},
    {SyncRule::Sync, "sync", Always, Outcome::Base, kAnyKind},
}};

constexpr bool InTableOrder() {
  for (int k = 0; k < kSyncRules; ++k)
    if (static_cast<int>(kRules[static_cast<std::size_t>(k)].id) != k) return false;
  return true;
}
static_assert(InTableOrder(), "the rules stand in the order of SyncRule");

// For each kind of reading, the rules that can hold for it, in table order.
struct KindRules {
  std::array<std::uint8_t, kSyncRules> rules{};
  int count = 0;
};
constexpr std::array<KindRules, kKinds> kRulesOfKind = [] {
  std::array<KindRules, kKinds> lists{};
  for (int kind = 0; kind < kKinds; ++kind)
    for (int k = 0; k < kSyncRules; ++k)
      if (kRules[static_cast<std::size_t>(k)].kinds & (1 << kind)) {
        KindRules& list = lists[static_cast<std::size_t>(kind)];
        list.rules[static_cast<std::size_t>(list.count++)] = static_cast<std::uint8_t>(k);
      }
  return lists;
}();

}  // namespace

std::string_view SyncRuleName(SyncRule rule) { return kRules[static_cast<std::size_t>(rule)].name; }

SyncDecision DecideSync(ReadingFeatures& f) {
  const KindRules& rules = kRulesOfKind[static_cast<std::size_t>(KindOf(f))];
  for (int k = 0; k < rules.count; ++k) {
    const Rule& rule = kRules[rules.rules[static_cast<std::size_t>(k)]];
    if (!rule.holds(f)) continue;
    switch (rule.outcome) {
      case Outcome::Base: return {f.value, rule.id};
      case Outcome::Sync: return {kSyncValue, rule.id};
      case Outcome::PictureAround: return {f.ClickValue(), rule.id};
      case Outcome::LongerSpan: return {f.LongerSpanValue(), rule.id};
    }
  }
  return {f.value, SyncRule::Sync};
}

void UpdateSync(SyncState& state, ReadingFeatures& f, const SyncDecision& decision) {
  const std::int64_t now = f.t.Nanoseconds();
  if (f.value < kSyncLimit && !f.afterLow) state.pulseStartNs = now;
  const bool rules = f.robust && !f.silent;
  if (rules && f.syncBehind) state.steadySyncNs = now;
  const bool filled = decision.rule == SyncRule::MissingPulse;
  if (filled) state.fillingEndNs = *f.PredictedEnd();
  if (f.robust) {
    // The run of low readings and, at a steady pulse's end, the line timing.
    if (decision.value < kSyncLimit) {
      if (state.lastReadingNs < 0 || state.lastValue >= kSyncLimit || !f.afterLow) state.runStartNs = now;
      if (!filled) state.lastOwnLowNs = now;
    } else if (state.lastReadingNs >= 0 && state.lastValue < kSyncLimit && state.runStartNs >= 0 &&
               now - state.runStartNs >= PeriodsNs(kTimedPulsePeriods) && state.steadySyncNs >= state.runStartNs) {
      state.timing.NoteEnd(now, now - state.runStartNs);
    }
  }
  state.lastReadingNs = now;
  state.lastValue = decision.value;
}

}  // namespace quavel
