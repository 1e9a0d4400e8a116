// How far a received signal lies off its own tones: a receiver mistuned by
// f Hz moves every tone by f. Measured from the sync pulses every picture
// carries (1200 Hz, 4 to 25 ms, between tones at least 250 Hz higher: the
// picture's lines, the fax's phasing and picture lines, a header's break
// between its 1900 Hz leaders), each pulse's own frequency taken over its
// steady middle. The offset is the median of the lowest cluster of the last
// kTunePulses pulses' offsets (a dark picture detail between lighter ones,
// at -150 Hz, can pass for a pulse at +150 Hz; the sync tone is always the
// lowest); a header's break between two leaders counts kTuneHeaderWeight
// pulses and starts a new measurement (a new station), so the header's bits
// already read tuned. Pulses older than kTuneForgetS are forgotten.
//
// The estimator reads the band-pass outputs (band_pass.h) as the converter
// computes them, in order; a gap restarts the pulse being read, not the
// measurement. A fax start signal it was reading when a gap came, none of
// its readings taken yet, it may read on over the gap (ReadOnOverGap).
// Everything it keeps is a few dozen numbers. Once the measure
// is settled (kTuneRestErrorHz: a clean signal) it reads kTuneWatchPulses
// pulses, then rests as long as that took, so a clean signal costs half the
// reading; a drift of 20 Hz over a picture is followed within 1.5 Hz (the
// pulses it takes span twice the time).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/dsp/band_pass.h"
#include "platform/dsp/sample_window.h"

namespace quavel {

inline constexpr int kTunePulses = 16;            // the newest pulses, where the lowest cluster is found
inline constexpr int kTuneMemory = 64;            // pulses kept: in noise the median takes up to these
inline constexpr double kTuneTargetHz = 1.0;      // the median's standard error aimed at
inline constexpr int kTuneLockPulses = 4;         // pulses in the lowest cluster before a measure
inline constexpr double kTuneClusterHz = 30.0;    // the lowest cluster's width
inline constexpr int kTuneHeaderWeight = 4;       // a header's break counts this many pulses
inline constexpr double kTunePulseErrorHz = 8.0;  // a pulse read less well than this is passed by
inline constexpr double kTuneForgetS = 20.0;      // a pulse older than this is forgotten
inline constexpr double kTuneSearchHz = 200.0;    // pulses from 1200 Hz minus this to plus this
inline constexpr double kTuneDeadBandHz = 4.0;    // a measured offset below this is not taken out,
inline constexpr double kTuneDeadBandErrors = 4;  // nor one below this many of its standard errors
inline constexpr double kTuneHoldS = 10.0;        // a higher offset waits this long after the held one's last pulse
inline constexpr double kTuneRestErrorHz = 0.5;   // a measure read better than this is settled:
inline constexpr int kTuneWatchPulses = 4;        // it notes this many pulses,
inline constexpr double kTuneRestWatches = 1.0;   // then rests this many times as long as it watched,
inline constexpr double kTuneLongestRestS = 3.0;  // at most this long
inline constexpr double kTuneGapLeadS = 0.004;    // outputs skipped before a restart measured back this far
inline constexpr double kTuneReadOnS = 1.5;       // a start signal not yet measured read on this far over a gap

class OffsetEstimator {
 public:
  // rateHz: the rate of the band-pass outputs it reads.
  explicit OffsetEstimator(double rateHz);

  // The band-pass output of index i (indices rise; a gap restarts the pulse).
  void Add(std::int64_t i, ComplexSample z) {
    if (i < restUntil_) return;  // resting: the measure settled
    if (i != last_ + 1) Skip(i);
    last_ = i;
    inputs_[static_cast<std::size_t>(inBlock_)] = z;
    if (++inBlock_ == blockLength_) EndBlock();
  }
  // The measured offset (Hz, the received tone minus the sent one), once the
  // lowest cluster holds kTuneLockPulses pulses.
  std::optional<double> OffsetHz() const { return offset_; }
  // The measure's standard error, from the spread of the pulses it takes.
  double ErrorHz() const { return error_; }
  // The offset to take out: the measure outside the dead band, else 0.
  double CorrectionHz() const { return correction_; }
  // Pulses measured since the start (headers count once).
  int PulsesSeen() const { return seen_; }
  // Whether a fax start signal was being read just now (its rhythm's rises
  // over the last kStartRecentS), and whether a reading of one was taken
  // (within the longest a start signal lasts).
  bool ReadingStartSignal() const;
  bool StartSignalTaken() const { return blocks_ - lastStartNote_ <= startSignalBlocks_; }
  // kTuneReadOnS in outputs.
  std::int64_t ReadOnOutputs() const { return readOnOutputs_; }

 private:
  struct Block {
    double wRe = 0, wIm = 0;  // the outputs mixed down by the sync tone, summed
    double vRe = 0, vIm = 0;  // mixed down by the leader's 1900 Hz, summed
    double power = 0;         // sum of |z|^2
    double wShare = 0, vShare = 0;  // each mix's sum against a steady tone's (1 for one)
  };
  // A mix-down: its phase at the block's start, its turns at each output
  // from there (the last entry: a whole block's).
  struct Mixer {
    double re = 1, im = 0;
    std::vector<double> turnRe, turnIm;
    int sinceNorm = 0;  // blocks since it was brought back to the unit circle
    Mixer(double hz, double rateHz, int blockLength);
    void Advance(int outputs);
  };
  struct Advance {
    double re = 0, im = 0;
  };
  struct Seen {  // a block's advance in the mix that holds it best
    double re = 0, im = 0, mixHz = 0;
    bool coherent = false;
    double Hz(double hzPerRad) const;
  };
  void Restart();
  void Skip(std::int64_t i);  // a gap before output i
  void RestIfSettled();
  void EndBlock();
  template <typename ToneHz>
  void FollowPulse(const Block& b, bool coherent, bool low, double advWRe, double advWIm, ToneHz& hz);
  Block MixBlock();
  void StartPulse();
  void AddToPulse(const Block& b, double advRe, double advIm);
  void ReadPulseEnd();
  void TrackLeader(const Block& b, bool leaderMix, double advRe, double advIm);
  double LeaderHz() const;  // the steady run's frequency
  bool NearLeader(double advRe, double advIm) const;
  void EndLeaderRun();
  void TrackStartSignal(bool inLeaderMix, double advRe, double advIm);
  void EndStartReading();
  std::optional<double> PulseHz();
  void Note(double offsetHz, double errorHz, bool header);
  void Decide();

  double rateHz_;
  int blockLength_;
  double hzPerRad_;  // a block's phase advance to Hz
  double blockS_;    // a block's length in seconds
  // The tangents of a block's advance at the search's width and at a
  // leader's steadiness.
  double searchTangent_, leaderTangent_;
  // Blocks counted by the runs' rules: long white, the leader after a break.
  int longWhiteBlocks_, afterBreakBlocks_;
  std::int64_t holdBlocks_;  // kTuneHoldS in blocks
  int readBlocks_;           // a start signal's reading, in blocks
  std::int64_t startSignalBlocks_;  // longer than a start signal, in blocks
  std::int64_t readOnOutputs_;
  double startDecay_;  // the rises' count kept a block: 1 - a block over kStartRecentS
  double startTangent_;      // the tangent of a start signal tone's nearest advance
  Mixer sync_, leader_;
  Block previous_;
  std::vector<ComplexSample> inputs_;  // the block's outputs so far, mixed at its end
  int inBlock_ = 0;
  bool havePrevious_ = false;
  std::int64_t last_ = -2;
  // Once settled the measure rests: outputs before restUntil_ pass unread;
  // the watch since watchFrom_ has noted watched_ pulses.
  std::int64_t restUntil_ = 0, watchFrom_ = 0;
  int watched_ = 0;
  std::int64_t blocks_ = 0;
  std::array<Seen, 3> history_{};  // the last few blocks' tones, the oldest overwritten
  int historyCount_ = 0, historyNext_ = 0;
  // The pulse being read: its blocks' advances; the highest tone just before it.
  int pulseBlocks_ = 0;
  std::vector<Advance> advances_, sums_;  // sums_: the blocks' sums in the sync mix
  std::vector<double> phases_;            // scratch: the middle blocks' phases
  double beforeHz_ = 0;
  double lastPulseHz_ = 0;  // its last block's tone
  int pulseMisses_ = 0;  // blocks at its end that left its tone
  // A pulse read, waiting for a tone above it after its end.
  int pendingAfter_ = 0;
  double pendingHz_ = 0, pendingError_ = 0;
  double pulseError_ = 0;  // the last pulse's standard error
  // The steady run in the leader's mix: blocks (with the misses), misses at
  // its end, advances summed, frequency, its first and last steady blocks,
  // and its block powers and their squares summed over those.
  int leaderBlocks_ = 0, leaderMisses_ = 0;
  double leaderRe_ = 0, leaderIm_ = 0;
  std::int64_t leaderStart_ = 0, leaderLast_ = 0;
  double leaderPower_ = 0, leaderPower2_ = 0;
  int leaderSteady_ = 0;
  struct Run {
    int blocks = 0;
    double hz = 0;
    std::int64_t last = 0;
    bool steady = false;  // its level held
  };
  Run before_;  // the run that ended last
  // A fax start signal being read: blocks, misses at its end, blocks since
  // the tone last crossed the leader's mix and blocks in the reading; on
  // which side the tone is, whether a reading (whole cycles) is on.
  struct StartRun {
    int blocks = 0, misses = 0, sinceChange = 0, read = 0;
    bool above = false, reading = false;
    bool havePrevious = false;  // the reading before,
    double previousHz = 0;      // and what it read
    int cycles = 0;             // rises to white in the reading (its first included)
    double phase = 0;           // the reading's block advances summed
    std::array<double, 2> sides{};      // the same, of the blocks below and above the mix
    std::array<int, 2> sideBlocks{};
  };
  StartRun start_;
  double startRises_ = 0;  // the start signal's rises to white, falling away over kStartRecentS
  std::int64_t lastStartNote_ = kNever;  // the block a start signal was last noted at
  // The last pulse taken: its tone and the block it ended at.
  double pulseHz_ = 0;
  std::int64_t pulseEnd_ = -1000;
  // Recent pulses: offset and the block it was read at.
  std::array<double, kTuneMemory> offsets_{}, errors_{};
  std::array<std::int64_t, kTuneMemory> when_{};
  int count_ = 0, next_ = 0;
  int seen_ = 0;
  std::optional<double> offset_;
  // The block of the last pulse near the measure (or of any, while none).
  static constexpr std::int64_t kNever = -(std::int64_t{1} << 60);
  std::int64_t heldSeen_ = kNever;
  double error_ = 0;  // the measure's standard error, from the pulses' spread
  double correction_ = 0;  // CorrectionHz, set with the measure
};

// Turns outputs by a phase that advances by a given frequency each output:
// a phasor stepped by multiplication, brought back to the unit circle now
// and then (the step's cos/sin are worked out only when the frequency moves).
class PhaseTurn {
 public:
  // radPerHz: the phase step per output for 1 Hz.
  explicit PhaseTurn(double radPerHz) : radPerHz_(radPerHz) {}
  // z turned by the phase after one more step at hz.
  ComplexSample Next(double hz, ComplexSample z);

 private:
  double radPerHz_;
  double hz_ = 0, stepRe_ = 1, stepIm_ = 0;
  double re_ = 1, im_ = 0;
  int sinceNorm_ = 0;
};

// The band-pass outputs [first, end) of a window (output i reads input
// samples up to i * decimation), read in pieces, each passed through
// prepare(i, z) into the estimator.
template <typename Prepare>
void MeasureOutputs(OffsetEstimator& estimator, const BandPass& bandPass, int decimation, std::int64_t first,
                    std::int64_t end, SampleWindow& audio, Prepare prepare) {
  constexpr std::int64_t kPiece = 2048;  // outputs read at a time
  const int length = bandPass.Length();
  for (std::int64_t at = first; at < end; at += kPiece) {
    const std::int64_t n = std::min(kPiece, end - at);
    const float* x = audio.Samples(at * decimation - length + 1, static_cast<int>((n - 1) * decimation + length));
    for (std::int64_t k = 0; k < n; ++k) estimator.Add(at + k, prepare(at + k, bandPass.Apply(x + k * decimation)));
  }
}

// Over a gap in the outputs a reader asked for, from `first` (the first it
// skipped) to `end`: a fax start signal the estimator was reading, none of
// its readings taken yet, is read on until one is (at most kTuneReadOnS),
// so that a reader that waits out the start signal and then the phasing
// (whose 5 ms pulses noise spoils first) finds the offset measured. The
// first output not read.
template <typename Prepare>
std::int64_t ReadOnOverGap(OffsetEstimator& estimator, const BandPass& bandPass, int decimation, std::int64_t first,
                           std::int64_t end, SampleWindow& audio, Prepare prepare) {
  if (!estimator.ReadingStartSignal() || estimator.StartSignalTaken()) return first;
  constexpr std::int64_t kStep = 64;  // outputs between looks at whether a reading was taken
  const std::int64_t last = std::min(end, first + estimator.ReadOnOutputs());
  std::int64_t at = first;
  while (at < last && !estimator.StartSignalTaken()) {
    const std::int64_t to = std::min(at + kStep, last);
    MeasureOutputs(estimator, bandPass, decimation, at, to, audio, prepare);
    at = to;
  }
  return at;
}

// The estimator fed from a window's input samples, read forward from
// `first` by the converter's own band-pass at the window's rate: for a
// reader that wants the measure outside the converter, as it goes.
class OffsetMeter {
 public:
  OffsetMeter(int sampleRateHz, std::int64_t first);
  // Reads input samples up to `upTo` (exclusive).
  void ReadUpTo(SampleWindow& audio, std::int64_t upTo);
  // Passes input samples up to `to` by unread (a gap: the pulse being read
  // starts again, the measure is kept).
  void SkipTo(std::int64_t to) { next_ = std::max(next_, (to + decimation_ - 1) / decimation_); }
  // The next input sample it reads.
  std::int64_t Next() const { return next_ * decimation_; }
  const OffsetEstimator& Estimator() const { return estimator_; }

 private:
  int decimation_;
  BandPass bandPass_;
  OffsetEstimator estimator_;
  std::int64_t next_;  // the next band-pass output
};

// The offset measured over input samples [first, first + count) of a window
// (read in pieces, in order), by the converter's own band-pass at the
// window's rate: for a reader that wants the measure outside the converter.
std::optional<double> MeasureOffset(SampleWindow& audio, std::int64_t first, std::int64_t count);

}  // namespace quavel
