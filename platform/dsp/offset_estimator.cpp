// The tuning offset from the sync pulses (see offset_estimator.h). The
// band-pass outputs are mixed down by 1200 Hz (the sync tone) and by 1900 Hz
// (the leader, the picture band's middle) and summed over blocks of half a
// millisecond; a block's tone is read from the phase advance from the block
// before, in whichever mix holds it coherently (a block sum keeps at least
// half a tone's power within 880 Hz of its mix). Blocks near the sync tone
// make a pulse; its frequency is the advance summed over its middle blocks
// (the first and last straddle its edges).
#include "platform/dsp/offset_estimator.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "platform/dsp/converter_chain.h"
#include "platform/dsp/converter_constants.h"
#include "platform/dsp/fast_atan2.h"

namespace quavel {
namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr double kLeaderHz = 1900.0;
constexpr double kBlockS = 0.5e-3;
constexpr double kShortestPulseS = 4.0e-3;
constexpr double kEchoS = 2.0e-3;       // the longest second path's delay, left out where the pulse allows
constexpr std::size_t kMiddleBlocks = 5;  // fewest blocks a pulse's frequency is read over
// The slope's error from the phases' spread falls short by this (the
// band-pass makes neighbouring blocks' noise alike).
constexpr double kPulseErrorScale = 3.0;
constexpr double kLongWhiteS = 0.2;
constexpr double kWhiteAboveSyncHz = 1100.0;
constexpr double kLongToneErrorHz = 0.1;
constexpr int kRecentrePasses = 8;
constexpr double kWhiteMatchErrors = 3;  // a noisy pulse before it matches it more loosely
constexpr double kLongestPulseS = 25.0e-3;
constexpr double kCoherentShare = 0.5;      // a block's sum against a steady tone's
constexpr double kSteadyAdvances = 0.8;     // a pulse's advances, summed against their lengths
constexpr double kPulseSteadyHz = 150.0;    // a pulse's block within this of the one before
constexpr double kPictureAboveHz = 250.0;   // the tones either side of a pulse lie this far above it
constexpr int kEdgeBlocks = 3;              // blocks either side of a pulse where those tones are looked for
constexpr double kLeaderSteadyHz = 60.0;    // a leader's blocks within this of its frequency
constexpr double kShortestLeaderS = 0.25;   // a header's leaders: 300 ms
constexpr double kAfterBreakS = 0.03;       // the leader after the break, before the header is taken
constexpr int kLeaderMisses = 2;
constexpr double kLeaderLevelSpread = 0.3;  // a leader's power's deviation against its mean
constexpr double kBreakShortestS = 7.0e-3;  // a header's break: 10 ms
constexpr double kBreakLongestS = 14.0e-3;
constexpr double kBreakMatchHz = 20.0;
// A fax's start signal: black and white (1900 Hz -+ 400 Hz) each 2 ms, so
// the tone crosses the leader's mix every 2 to 6 blocks; a block or two at
// each change holds neither tone. Its middle, the mean of the two, is read
// over each kStartReadS of it.
constexpr int kStartFewestBlocks = 2, kStartMostBlocks = 6, kStartMisses = 2;
constexpr double kStartOffMixHz = 200.0;  // each tone lies 400 Hz off it, less the offset
constexpr double kStartReadS = 0.1;
constexpr double kStartAgreeHz = 2.0;  // two readings in a row agree within this
constexpr double kStartSignalS = 10.0;  // longer than a start signal
// A start signal being read: over the last kStartRecentS at least
// kStartRisesSeen rises to white in its rhythm (it gives 61; noise and
// fading break its runs, not its rises; a picture gives 25 at most, but a
// fine pattern of checks over 40).
constexpr double kStartRecentS = 0.25;
constexpr double kStartRisesSeen = 30;

double Angle(double re, double im) { return std::atan2(im, re); }
// A block's tone and the leader's run: read every block, where the fast arc
// tangent's 2e-8 rad is some microhertz.
double BlockAngle(double re, double im) { return FastAtan2(im, re); }

// Whether (re, im) lies within the angle whose tangent is given of the
// positive real axis: the test on a phase advance without its angle.
bool WithinTurn(double re, double im, double tangent) { return re > 0 && std::abs(im) <= tangent * re; }

// The tangent of a frequency's advance in a block (the block's half a
// millisecond keeps these well below a quarter turn).
double AdvanceTangent(double hz, double hzPerRad) { return std::tan(std::min(hz / hzPerRad, 1.5)); }

// The last few blocks' tones are kept in a ring of this size.
static_assert(kEdgeBlocks == 3);

}  // namespace

OffsetEstimator::Mixer::Mixer(double hz, double rateHz, int blockLength) {
  for (int k = 0; k <= blockLength; ++k) {
    turnRe.push_back(std::cos(kTwoPi * hz * k / rateHz));
    turnIm.push_back(-std::sin(kTwoPi * hz * k / rateHz));
  }
}

void OffsetEstimator::Mixer::Advance(int outputs) {
  const auto k = static_cast<std::size_t>(outputs);
  const double r = re * turnRe[k] - im * turnIm[k];
  im = re * turnIm[k] + im * turnRe[k];
  re = r;
  // Kept on the unit circle: the steps' rounding moves it some 1e-16 a block.
  constexpr int kNormEvery = 64;
  if (++sinceNorm == kNormEvery) {
    const double scale = 1 / std::sqrt(re * re + im * im);
    re *= scale, im *= scale;
    sinceNorm = 0;
  }
}

OffsetEstimator::OffsetEstimator(double rateHz)
    : rateHz_(rateHz),
      blockLength_(std::max(2, static_cast<int>(std::lround(kBlockS * rateHz)))),
      hzPerRad_(rateHz / (kTwoPi * blockLength_)),
      blockS_(blockLength_ / rateHz),
      searchTangent_(AdvanceTangent(kTuneSearchHz, hzPerRad_)),
      leaderTangent_(AdvanceTangent(kLeaderSteadyHz, hzPerRad_)),
      longWhiteBlocks_(static_cast<int>(std::lround(kLongWhiteS * rateHz / blockLength_))),
      afterBreakBlocks_(static_cast<int>(std::lround(kAfterBreakS / (blockLength_ / rateHz)))),
      holdBlocks_(static_cast<std::int64_t>(std::lround(kTuneHoldS * rateHz / blockLength_))),
      readBlocks_(static_cast<int>(std::lround(kStartReadS * rateHz / blockLength_))),
      startSignalBlocks_(static_cast<std::int64_t>(std::lround(kStartSignalS * rateHz / blockLength_))),
      readOnOutputs_(static_cast<std::int64_t>(std::lround(kTuneReadOnS * rateHz))),
      startDecay_(1 - blockLength_ / (kStartRecentS * rateHz)),
      startTangent_(AdvanceTangent(kStartOffMixHz, hzPerRad_)),
      sync_(kSyncToneHz, rateHz, blockLength_),
      leader_(kLeaderHz, rateHz, blockLength_),
      inputs_(static_cast<std::size_t>(blockLength_)) {}

void OffsetEstimator::Restart() {  // a gap: the block, the pulse and the leader start again
  if (inBlock_ > 0) MixBlock();      // the mixers still turn through the outputs read
  havePrevious_ = false;
  pulseBlocks_ = 0;
  leaderBlocks_ = 0;
  historyCount_ = 0;
  pendingAfter_ = 0;
}

void OffsetEstimator::Skip(std::int64_t i) {
  Restart();
  // The measure's ages go on through the gap.
  if (last_ >= 0 && i > last_ + 1) blocks_ += (i - last_ - 1) / blockLength_;
}

void OffsetEstimator::RestIfSettled() {
  if (++watched_ < kTuneWatchPulses || !offset_ || error_ > kTuneRestErrorHz) return;
  const auto longest = static_cast<std::int64_t>(kTuneLongestRestS * rateHz_);
  const auto rest = static_cast<std::int64_t>(kTuneRestWatches * static_cast<double>(last_ - watchFrom_));
  restUntil_ = last_ + 1 + std::min(rest, longest);
  watchFrom_ = restUntil_;
  watched_ = 0;
}

OffsetEstimator::Block OffsetEstimator::MixBlock() {
  // The outputs turned from the block's start and summed, then turned by
  // the mixer's phase there: a few multiplications an output.
  const double* sr = sync_.turnRe.data();
  const double* si = sync_.turnIm.data();
  const double* lr = leader_.turnRe.data();
  const double* li = leader_.turnIm.data();
  double wRe = 0, wIm = 0, vRe = 0, vIm = 0, power = 0;
  for (int k = 0; k < inBlock_; ++k) {
    const double zr = inputs_[static_cast<std::size_t>(k)].re, zi = inputs_[static_cast<std::size_t>(k)].im;
    wRe += zr * sr[k] - zi * si[k];
    wIm += zr * si[k] + zi * sr[k];
    vRe += zr * lr[k] - zi * li[k];
    vIm += zr * li[k] + zi * lr[k];
    power += zr * zr + zi * zi;
  }
  Block b{wRe * sync_.re - wIm * sync_.im, wRe * sync_.im + wIm * sync_.re,
          vRe * leader_.re - vIm * leader_.im, vRe * leader_.im + vIm * leader_.re, power};
  const double perSteady = power > 0 ? 1 / (blockLength_ * power) : 0.0;
  const auto share = [&](double re, double im) { return (re * re + im * im) * perSteady; };
  b.wShare = share(b.wRe, b.wIm);
  b.vShare = share(b.vRe, b.vIm);
  sync_.Advance(inBlock_);
  leader_.Advance(inBlock_);
  inBlock_ = 0;
  return b;
}

// Ends a pulse read earlier once a picture tone above it follows, and
// follows the pulse in this block: `hz` reads the block's tone.
template <typename ToneHz>
void OffsetEstimator::FollowPulse(const Block& b, bool coherent, bool low, double advWRe, double advWIm, ToneHz& hz) {
  // A pulse read earlier waits for a picture tone above it.
  if (pendingAfter_ > 0) {
    if (coherent && hz() >= pendingHz_ + kPictureAboveHz) {
      if (pendingError_ <= kTunePulseErrorHz) Note(pendingHz_ - kSyncToneHz, pendingError_, false);
      pendingAfter_ = 0;
      pulseHz_ = pendingHz_, pulseEnd_ = blocks_;
    } else {
      --pendingAfter_;
    }
  }
  // A pulse goes on while each block stays near the one before; one block
  // that noise moved is passed over, two end it (the tone left, or moved
  // into a porch near it, at -150 Hz) and are not its own.
  const bool fits = low && (pulseBlocks_ == 0 || std::abs(hz() - lastPulseHz_) <= kPulseSteadyHz);
  if (pulseBlocks_ > 0 && !fits && pulseMisses_ == 0) {
    ++pulseMisses_;
    AddToPulse(b, advWRe, advWIm);
  } else if (pulseBlocks_ > 0 && !fits) {
    pulseBlocks_ -= pulseMisses_;
    advances_.resize(advances_.size() - static_cast<std::size_t>(pulseMisses_));
    sums_.resize(sums_.size() - static_cast<std::size_t>(pulseMisses_));
    ReadPulseEnd();
    pulseBlocks_ = 0;
  } else if (fits) {
    if (pulseBlocks_ == 0) StartPulse();
    pulseMisses_ = 0;
    lastPulseHz_ = hz();
    AddToPulse(b, advWRe, advWIm);
  }
  if (low && pulseBlocks_ == 0) {  // a pulse ended here, and its tone moved
    StartPulse();
    lastPulseHz_ = hz();
    AddToPulse(b, advWRe, advWIm);
  }
}

void OffsetEstimator::EndBlock() {
  const Block b = MixBlock();
  ++blocks_;
  if (!havePrevious_) {
    previous_ = b;
    havePrevious_ = true;
    return;
  }
  const Block a = previous_;
  previous_ = b;
  const double w = std::min(a.wShare, b.wShare);
  const double v = std::min(a.vShare, b.vShare);
  const double hzPerRad = hzPerRad_;
  // The advance from a to b in the sync mix and in the leader's.
  const double advWRe = b.wRe * a.wRe + b.wIm * a.wIm, advWIm = b.wIm * a.wRe - b.wRe * a.wIm;
  const double advVRe = b.vRe * a.vRe + b.vIm * a.vIm, advVIm = b.vIm * a.vRe - b.vRe * a.vIm;
  const bool coherent = std::max(w, v) >= kCoherentShare;
  // The tone, in whichever mix holds it, read only where a rule below wants
  // it (the rules pass by blocks no mix holds).
  const Seen seen = w >= v ? Seen{advWRe, advWIm, kSyncToneHz, coherent} : Seen{advVRe, advVIm, kLeaderHz, coherent};
  double toneHz = 0;
  bool toneRead = false;
  const auto hz = [&] {
    if (!toneRead) toneHz = seen.Hz(hzPerRad), toneRead = true;
    return toneHz;
  };
  const bool low = coherent && w >= v && WithinTurn(advWRe, advWIm, searchTangent_);

  FollowPulse(b, coherent, low, advWRe, advWIm, hz);
  TrackLeader(b, coherent && w < v, advVRe, advVIm);
  TrackStartSignal(v >= kCoherentShare, advVRe, advVIm);
  // White held long after a pulse (a fax's phasing line, a white line).
  if (leaderBlocks_ == longWhiteBlocks_ &&
      leaderStart_ - pulseEnd_ <= kEdgeBlocks &&
      std::abs(LeaderHz() - pulseHz_ - kWhiteAboveSyncHz) <= kBreakMatchHz + kWhiteMatchErrors * pulseError_)
    Note(LeaderHz() - kSyncToneHz - kWhiteAboveSyncHz, kLongToneErrorHz, false);
  history_[static_cast<std::size_t>(historyNext_)] = seen;
  historyNext_ = (historyNext_ + 1) % kEdgeBlocks;
  historyCount_ = std::min(historyCount_ + 1, kEdgeBlocks);
}

double OffsetEstimator::Seen::Hz(double hzPerRad) const { return mixHz + BlockAngle(re, im) * hzPerRad; }

void OffsetEstimator::StartPulse() {
  beforeHz_ = -1e9;
  for (int k = 0; k < historyCount_; ++k) {
    const Seen& h = history_[static_cast<std::size_t>(k)];
    if (h.coherent) beforeHz_ = std::max(beforeHz_, h.Hz(hzPerRad_));
  }
  advances_.clear();
  sums_.clear();
  pulseMisses_ = 0;
}

void OffsetEstimator::AddToPulse(const Block& b, double advRe, double advIm) {
  ++pulseBlocks_;
  advances_.push_back({advRe, advIm});
  sums_.push_back({b.wRe, b.wIm});
}

void OffsetEstimator::TrackStartSignal(bool inLeaderMix, double advRe, double advIm) {
  StartRun& r = start_;
  ++r.sinceChange;
  startRises_ *= startDecay_;
  // A block reads one of the two tones when the leader's mix holds it (its
  // black lies nearer the sync tone's) and it lies well off the mix (a
  // steady leader or grey never does).
  const bool tone = inLeaderMix && !WithinTurn(advRe, advIm, startTangent_);
  if (!tone && (++r.misses > kStartMisses || r.sinceChange > kStartMostBlocks)) r = {};
  if (!tone) {
    if (r.reading) r.phase += BlockAngle(advRe, advIm), ++r.read;
    return;
  }
  r.misses = 0;
  const bool above = advIm > 0;
  const bool changed = r.blocks > 0 && above != r.above;
  const bool rhythm = changed ? r.sinceChange >= kStartFewestBlocks : r.sinceChange <= kStartMostBlocks;
  if (r.blocks == 0 || !rhythm) r = {};  // a run starts here
  if (changed || r.blocks == 0) r.sinceChange = 0;
  r.above = above;
  ++r.blocks;
  if (changed && above && rhythm) startRises_ += 1;
  // Read from one rise to white to another, whole cycles: the phase's
  // advance over them is the two tones' middle, however the band-pass
  // weighed either.
  if (changed && above) {
    if (r.reading && r.read >= readBlocks_) EndStartReading();
    if (!r.reading || r.read >= readBlocks_) r = {r.blocks, 0, 0, 0, true, true, r.havePrevious, r.previousHz};
    ++r.cycles;
  }
  if (!r.reading) return;
  const double angle = BlockAngle(advRe, advIm);
  r.phase += angle, ++r.read;
  r.sides[above ? 1 : 0] += angle, ++r.sideBlocks[above ? 1 : 0];
}

bool OffsetEstimator::ReadingStartSignal() const { return startRises_ >= kStartRisesSeen; }

void OffsetEstimator::EndStartReading() {
  // Where two paths' strengths cross, the phase slips a turn a cycle: the
  // phase's reading is taken nearest the middle of the two tones' own
  // readings (coarse: the blocks at each change hold some of both), and
  // counts when the reading before agrees; their difference is its error.
  StartRun& r = start_;
  const double cyclesPerS = (r.cycles - 1) / (r.read * blockS_);
  const double coarse = 0.5 * (r.sides[0] / r.sideBlocks[0] + r.sides[1] / r.sideBlocks[1]) * hzPerRad_;
  double hz = r.phase / r.read * hzPerRad_;
  hz += cyclesPerS * std::round((coarse - hz) / cyclesPerS);
  if (r.havePrevious && std::abs(hz - r.previousHz) <= kStartAgreeHz) {
    // The first of a start signal's readings starts a new measurement (a
    // fade may part the signal into several runs).
    const bool first = blocks_ - lastStartNote_ > startSignalBlocks_;
    Note(0.5 * (hz + r.previousHz), std::max(kLongToneErrorHz, std::abs(hz - r.previousHz)), first);
    lastStartNote_ = blocks_;
  }
  r.havePrevious = true;
  r.previousHz = hz;
}

double OffsetEstimator::LeaderHz() const { return kLeaderHz + BlockAngle(leaderRe_, leaderIm_) * hzPerRad_; }

bool OffsetEstimator::NearLeader(double advRe, double advIm) const {
  // The block's advance against the run's, turned back by it; the two on
  // either side of half a turn lie a whole turn apart.
  const double re = advRe * leaderRe_ + advIm * leaderIm_, im = advIm * leaderRe_ - advRe * leaderIm_;
  const bool across = advRe < 0 && leaderRe_ < 0 && (advIm >= 0) != (leaderIm_ >= 0);
  return !across && WithinTurn(re, im, leaderTangent_);
}

void OffsetEstimator::TrackLeader(const Block& b, bool leaderMix, double advRe, double advIm) {
  if (leaderBlocks_ > 0 && leaderMix && NearLeader(advRe, advIm)) {
    ++leaderBlocks_;
    leaderMisses_ = 0;
    leaderLast_ = blocks_;
    leaderRe_ += advRe, leaderIm_ += advIm;
    leaderPower_ += b.power, leaderPower2_ += b.power * b.power, ++leaderSteady_;
  } else if (leaderBlocks_ > 0 && leaderMisses_ < kLeaderMisses) {
    ++leaderBlocks_;
    ++leaderMisses_;
  } else {
    if (leaderBlocks_ > 0) EndLeaderRun();
    leaderBlocks_ = 0;
    if (leaderMix) {
      leaderBlocks_ = 1;
      leaderMisses_ = 0;
      leaderStart_ = leaderLast_ = blocks_;
      leaderRe_ = advRe, leaderIm_ = advIm;
      leaderPower_ = b.power, leaderPower2_ = b.power * b.power, leaderSteady_ = 1;
    }
  }
  // A header: a long leader, a break of about 10 ms, the leader again.
  const double blockS = blockS_;
  if (leaderBlocks_ == afterBreakBlocks_ && before_.steady &&
      before_.blocks * blockS >= kShortestLeaderS && std::abs(before_.hz - kLeaderHz) <= kTuneSearchHz) {
    const double breakS = static_cast<double>(leaderStart_ - before_.last - 1) * blockS;
    if (breakS >= kBreakShortestS && breakS <= kBreakLongestS && std::abs(LeaderHz() - before_.hz) <= kBreakMatchHz)
      Note(before_.hz - kLeaderHz, kLongToneErrorHz, true);
  }
}

void OffsetEstimator::EndLeaderRun() {
  // Only runs of some length are remembered: the break's edges make short ones.
  if ((leaderLast_ - leaderStart_ + 1) * blockLength_ < kAfterBreakS * rateHz_) return;
  // Its level's spread: a leader that faded fast (flutter) carries the
  // fading's own frequency shifts.
  const double mean = leaderPower_ / leaderSteady_;
  const double spread = std::sqrt(std::max(0.0, leaderPower2_ / leaderSteady_ - mean * mean)) / mean;
  before_ = {static_cast<int>(leaderLast_ - leaderStart_ + 1), LeaderHz(), leaderLast_, spread <= kLeaderLevelSpread};
}

void OffsetEstimator::ReadPulseEnd() {
  const double blockS = blockLength_ / rateHz_;
  const double durationS = pulseBlocks_ * blockS;
  if (durationS < kShortestPulseS || durationS > kLongestPulseS) return;
  const std::optional<double> read = PulseHz();
  if (!read) return;
  const double hz = *read;
  if (beforeHz_ < hz + kPictureAboveHz) return;
  pendingHz_ = hz;
  pendingError_ = pulseError_;
  pendingAfter_ = kEdgeBlocks;
}

std::optional<double> OffsetEstimator::PulseHz() {
  // The middle blocks: from kEchoS into the pulse (an echo of the tone before
  // it fills the start) to the one before the last. Advance k lies between
  // blocks k - 1 and k.
  const std::size_t n = sums_.size();
  if (n < kMiddleBlocks + 2) return std::nullopt;
  const std::size_t first =
      std::clamp<std::size_t>(static_cast<std::size_t>(std::ceil(kEchoS * rateHz_ / blockLength_)), 1, n - 1 - kMiddleBlocks);
  const std::size_t count = sums_.size() - 1 - first;
  double re = 0, im = 0, lengths = 0;
  for (std::size_t k = first + 1; k < first + count; ++k) {
    re += advances_[k].re, im += advances_[k].im;
    lengths += std::hypot(advances_[k].re, advances_[k].im);
  }
  if (lengths <= 0 || std::hypot(re, im) < kSteadyAdvances * lengths) return std::nullopt;
  const double radPerHz = kTwoPi * blockLength_ / rateHz_;  // a block's advance per Hz
  const double coarseHz = Angle(re, im) / radPerHz;
  // Then over half the middle blocks' span: the advance m blocks apart, taken
  // nearest to what the coarse frequency gives.
  const std::size_t m = std::max<std::size_t>(1, count / 2);
  double pRe = 0, pIm = 0;
  for (std::size_t k = first; k + m < first + count; ++k) {
    const Advance x = sums_[k], y = sums_[k + m];
    pRe += y.re * x.re + y.im * x.im;
    pIm += y.im * x.re - y.re * x.im;
  }
  const double expected = coarseHz * radPerHz * static_cast<double>(m);
  double phase = Angle(pRe, pIm);
  phase += kTwoPi * std::round((expected - phase) / kTwoPi);
  const double offHz = phase / (radPerHz * static_cast<double>(m));
  // The middle blocks' phases about the line that frequency draws: their
  // spread gives the slope's standard error.
  double turnRe = 0, turnIm = 0;
  std::vector<double>& phases = phases_;
  phases.clear();
  for (std::size_t k = first; k < first + count; ++k) {
    const double turn = -offHz * radPerHz * static_cast<double>(k);
    const double re = sums_[k].re * std::cos(turn) - sums_[k].im * std::sin(turn);
    const double im = sums_[k].re * std::sin(turn) + sums_[k].im * std::cos(turn);
    turnRe += re, turnIm += im;
    phases.push_back(Angle(re, im));
  }
  const double mean = Angle(turnRe, turnIm);
  double squares = 0;
  for (const double p : phases) squares += std::pow(std::remainder(p - mean, kTwoPi), 2);
  const auto c = static_cast<double>(count);
  const double slopeError = kPulseErrorScale * std::sqrt(squares / c * 12 / (c * (c * c - 1))) / radPerHz;
  pulseError_ = slopeError;
  return kSyncToneHz + offHz;
}

void OffsetEstimator::Note(double offsetHz, double errorHz, bool header) {
  if (header) count_ = 0, next_ = 0, heldSeen_ = kNever;  // a new transmission: nothing held
  if (!offset_ || std::abs(offsetHz - *offset_) <= kTuneClusterHz) heldSeen_ = blocks_;
  for (int k = 0; k < (header ? kTuneHeaderWeight : 1); ++k) {
    offsets_[static_cast<std::size_t>(next_)] = offsetHz;
    errors_[static_cast<std::size_t>(next_)] = errorHz;
    when_[static_cast<std::size_t>(next_)] = blocks_;
    next_ = (next_ + 1) % kTuneMemory;
    count_ = std::min(count_ + 1, kTuneMemory);
  }
  ++seen_;
  Decide();
  RestIfSettled();
}

namespace {

// The median of n values, which it sorts.
double Median(double* v, int n) {
  std::sort(v, v + n);
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// The values of newest[0, n) (newest first) within width of centre, at
// most `limit` of them, into out; their count.
int Near(const double* newest, int n, double centre, double width, int limit, double* out) {
  int m = 0;
  for (int k = 0; k < n && m < limit; ++k)
    if (std::abs(newest[k] - centre) <= width) out[m++] = newest[k];
  return m;
}

// The root mean square of the errors of the newest (at most kTunePulses)
// of values[0, n) within width of centre.
double RootMeanSquareNear(const double* values, const double* errors, int n, double centre,
                          double width = kTuneClusterHz) {
  double squares = 0;
  int count = 0;
  for (int k = 0; k < n && count < kTunePulses; ++k)
    if (std::abs(values[k] - centre) <= width) squares += errors[k] * errors[k], ++count;
  return std::sqrt(squares / count);
}

// The median of the lowest cluster (values within kTuneClusterHz of its
// least) of at least `least` among values[0, n); work: room for n.
std::optional<double> LowestClusterMedian(const double* values, int n, int least, double* work) {
  std::copy(values, values + n, work);
  std::sort(work, work + n);
  for (int lo = 0; lo < n; ++lo) {
    int hi = lo;
    while (hi < n && work[hi] <= work[lo] + kTuneClusterHz) ++hi;
    if (hi - lo >= least) return Median(work + lo, hi - lo);
  }
  return std::nullopt;
}

}  // namespace

void OffsetEstimator::Decide() {
  const auto forget = static_cast<std::int64_t>(kTuneForgetS * rateHz_ / blockLength_);
  std::array<double, kTuneMemory> newest{}, newestErrors{}, work{};
  int n = 0;
  for (int k = 0; k < count_; ++k) {
    const auto slot = static_cast<std::size_t>((next_ - 1 - k + kTuneMemory) % kTuneMemory);
    if (blocks_ - when_[slot] > forget) break;
    newestErrors[static_cast<std::size_t>(n)] = errors_[slot];
    newest[static_cast<std::size_t>(n++)] = offsets_[slot];
  }
  if (n == 0) return;  // the measure holds
  // The lowest cluster among the newest pulses, then its median, twice
  // re-centred on the values near it.
  const int few = std::min(n, kTunePulses);
  std::optional<double> centre =
      LowestClusterMedian(newest.data(), few, std::max(kTuneLockPulses, few / 3), work.data());
  if (!centre) return;  // the measure holds
  // A cluster above the measure held is a picture's dark detail read as
  // pulses (it reads above the sync tone, never below) while the sync
  // pulses went unread: it takes over only once no pulse near the measure
  // came for kTuneHoldS (a new station), not on being the most. Until then
  // the measure goes on from the pulses near it among all those kept, or
  // holds while they are fewer than a lock takes.
  const bool held = offset_ && *centre > *offset_ + kTuneClusterHz && blocks_ - heldSeen_ <= holdBlocks_;
  if (held && Near(newest.data(), n, *offset_, kTuneClusterHz, kTuneLockPulses, work.data()) < kTuneLockPulses)
    return;  // too few near it to measure again: the measure holds
  if (held) centre = *offset_;
  const int span = held ? n : few;
  // In noise the lowest cluster starts below the pulses' middle: re-centred
  // until it stands still.
  for (int pass = 0; pass < kRecentrePasses; ++pass) {
    const double moved = Median(work.data(), Near(newest.data(), span, *centre, kTuneClusterHz, span, work.data()));
    const bool still = std::abs(moved - *centre) < 0.01;
    centre = moved;
    if (still) break;
  }
  // The spread of the pulses near it sets how many are taken (more in noise).
  int m = Near(newest.data(), span, *centre, kTuneClusterHz, span, work.data());
  for (int k = 0; k < m; ++k) work[static_cast<std::size_t>(k)] = std::abs(work[static_cast<std::size_t>(k)] - *centre);
  // The pulses' own errors: the newest few, or while a measure is held
  // against a higher cluster the newest of those near it.
  const double ownError = held ? RootMeanSquareNear(newest.data(), newestErrors.data(), n, *centre)
                               : RootMeanSquareNear(newest.data(), newestErrors.data(), few, 0, 1e300);
  const double sigma = std::max(1.4826 * Median(work.data(), m), ownError);
  const double wanted = std::ceil(std::pow(1.25 * sigma / kTuneTargetHz, 2));
  const int limit = static_cast<int>(std::clamp(wanted, static_cast<double>(kTunePulses), static_cast<double>(kTuneMemory)));
  m = Near(newest.data(), n, *centre, kTuneClusterHz, limit, work.data());
  offset_ = Median(work.data(), m);
  // Counted as at most kTunePulses (on a fading path neighbouring pulses err
  // alike), and with fewer the spread itself is known less well: the error
  // grows as 1/m below kTunePulses, not as 1/sqrt(m).
  const double counted = std::min(m, kTunePulses);
  error_ = 1.25 * sigma * std::sqrt(static_cast<double>(kTunePulses)) / counted;
  correction_ = std::abs(*offset_) >= std::max(kTuneDeadBandHz, kTuneDeadBandErrors * error_) ? *offset_ : 0.0;
}

ComplexSample PhaseTurn::Next(double hz, ComplexSample z) {
  constexpr int kNormEvery = 256;  // steps between returns to the unit circle
  if (hz != hz_) {
    hz_ = hz;
    stepRe_ = std::cos(radPerHz_ * hz);
    stepIm_ = std::sin(radPerHz_ * hz);
  }
  const double re = re_ * stepRe_ - im_ * stepIm_;
  im_ = re_ * stepIm_ + im_ * stepRe_;
  re_ = re;
  if (++sinceNorm_ == kNormEvery) {
    const double norm = std::sqrt(re_ * re_ + im_ * im_);
    re_ /= norm, im_ /= norm;
    sinceNorm_ = 0;
  }
  return {static_cast<float>(z.re * re_ - z.im * im_), static_cast<float>(z.re * im_ + z.im * re_)};
}

OffsetMeter::OffsetMeter(int sampleRateHz, std::int64_t first)
    : decimation_(ConverterDecimation(sampleRateHz)),
      bandPass_(sampleRateHz, kDiscriminatorCentreHz),
      estimator_(static_cast<double>(sampleRateHz) / decimation_),
      next_((first + decimation_ - 1) / decimation_) {}

void OffsetMeter::ReadUpTo(SampleWindow& audio, std::int64_t upTo) {
  if (next_ * decimation_ >= upTo) return;
  const std::int64_t end = (upTo - 1) / decimation_ + 1;
  MeasureOutputs(estimator_, bandPass_, decimation_, next_, end, audio,
                 [](std::int64_t, ComplexSample z) { return z; });
  next_ = end;
}

std::optional<double> MeasureOffset(SampleWindow& audio, std::int64_t first, std::int64_t count) {
  OffsetMeter meter(audio.SampleRate(), first);
  meter.ReadUpTo(audio, first + count);
  return meter.Estimator().OffsetHz();
}

}  // namespace quavel
