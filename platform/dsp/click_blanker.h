// Clicks (impulse noise) found in the raw audio, so that the ring can leave
// the band-pass outputs they reach out of the lag products: they neither
// start pulses nor streak lines. A click is a short burst of wide-band
// noise: it fills the receiver's whole passband, also the band below the
// picture's tones (around kClickBandHz, where a tone, a fade, two paths'
// tones adding up or a tone change put next to nothing). The audio is cut
// into blocks of kClickBlockS; a click is
//   - a run of blocks whose power stands kClickRiseRatio over the level a
//     few ms before and after (the higher of the two: a signal starting or a
//     fade ending stays up), no longer than kClickLongestS, in which
//   - the low band's energy around some block stands kClickBandRatio over
//     the band's own level a few ms either side (a steady carrier there is a
//     level, not a rise) and over kClickBandFloor of the signal's level.
// An output is blanked when its input reaches a click's blocks, from
// kClickMarginS before to kClickRingS after. The receiver's filter rings on
// after a click, most near its low edge, which the band-pass's wide
// transition band lets through: where a click rings on (its low band stands
// higher after it than before) and an output's input reaches its blocks up
// to kClickTailS after, the products read that output through a band-pass
// of the same delay whose stop band begins below the sync tone
// (kClickBandPassCutoffHz).
//
// Every decision is a function of the audio within ReachSamples() of the
// output's own input, never of a running state: the converter computes its
// outputs on demand from any point, and they must not depend on the order.
// On a clean signal a block's power never rises that far, so the band is
// never measured: the cost is a sum of squares a block and a look-up an
// output.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace quavel {

inline constexpr double kClickBlockS = 0.25e-3;     // the power's blocks
inline constexpr double kClickLongestS = 3.0e-3;    // a longer rise is the signal's own
inline constexpr double kClickLevelS = 1.0e-3;      // the level before and after: this much audio
inline constexpr double kClickLevelAwayS = 4.0e-3;  // this far from the block
inline constexpr double kClickRiseRatio = 2.0;      // a block's power over that level (3 dB)
inline constexpr double kClickBandHz = 560.0;       // the low band's centre
inline constexpr double kClickBandSpanS = 5.25e-3;  // its Hann window: nulls 380 Hz either side
inline constexpr std::array<double, 4> kClickBandAwayS{4.0e-3, 6.5e-3, 9.0e-3, 11.5e-3};  // its level, either side
inline constexpr std::size_t kClickBandLeftOut = 2;      // the highest energies there left out (other clicks)
inline constexpr double kClickBandRatio = 80.0;          // the band's energy over its level (19 dB)
inline constexpr double kClickBandFloor = 0.002;         // and over this share of the signal's power
inline constexpr double kClickMarginS = 0.25e-3;         // blanked before a click's blocks
inline constexpr double kClickRingS = 0.25e-3;           // and after them (the narrower band-pass takes the ringing on)
inline constexpr double kClickTailS = 4.5e-3;            // outputs read through the narrower band-pass this far after
inline constexpr double kClickRingAtS = 3.0e-3;          // where the low band after a click is measured for ringing
inline constexpr double kClickRingRatio = 4.0;           // over the same measure before it: the click rings (6 dB)
inline constexpr double kClickRingFloor = 0.002;         // and over this share of the signal's power
inline constexpr double kClickBandPassCutoffHz = 900.0;  // the narrower band-pass's cut-off, from the centre
inline constexpr float kClickBandPassStopDb = 30.0f;     // and its stop band: 25 dB and more at 300 Hz
inline constexpr double kClickHoldS = 8.0e-3;            // a blanked product is read from products this near
inline constexpr double kClickQuietPower = 1e-10;        // signal power (of full scale) below which nothing is a click

// Audio samples [first, first + count), as one window.
struct AudioSpan {
  const float* x = nullptr;
  std::int64_t first = 0, count = 0;
  float At(std::int64_t n) const { return x[n - first]; }
};

class ClickBlanker {
 public:
  // taps: the input samples one output reads (its newest at i*D); decimation:
  // input samples between outputs.
  ClickBlanker(int sampleRateHz, int decimation, int taps);

  // Input samples before and after an output's own input that its decision reads.
  int ReachSamples() const { return reach_; }
  // The same for Clear.
  int QuickReachSamples() const { return quickReach_; }
  // Whether no block has risen near the input samples [first, last]: then
  // no output reading only them touches a click. audio covers them and
  // QuickReachSamples() either side.
  bool Clear(std::int64_t first, std::int64_t last, const AudioSpan& audio) {
    return KnownClear(first, last) || ClearAfterAll(first - after_, last + margin_, audio);
  }
  // The same as far as is known without more audio.
  bool KnownClear(std::int64_t first, std::int64_t last) const {
    return first - after_ >= clearFrom_ && last + margin_ <= clearTo_;
  }
  // Whether the input of output i (samples [i*D - taps + 1, i*D]) reaches a
  // click; audio covers those samples and ReachSamples() either side.
  bool Touches(std::int64_t i, const AudioSpan& audio) {
    return HitWithin(i * decimation_ - taps_ + 1 - ring_, i * decimation_ + margin_, false, audio);
  }
  // Whether the input of output i reaches the blocks of a click that rings
  // on, or up to kClickTailS after them (then the products read it through
  // the narrower band-pass); the same audio.
  bool InTail(std::int64_t i, const AudioSpan& audio) {
    return HitWithin(i * decimation_ - taps_ + 1 - tail_, i * decimation_ + margin_, true, audio);
  }
  // The audio has changed: forget every decision.
  void Invalidate();

 private:
  static constexpr std::size_t kBlocks = 1024;  // blocks held
  static constexpr int kGroup = 8;              // blocks a group, for the test that none has risen
  struct Decided {
    std::int64_t tag = -1;   // the block (or group) held here
    std::int8_t band = -1;   // the low band has risen around the block (-1: not decided)
    std::int8_t hit = -1;    // the block holds a click (-1: not decided)
    std::int8_t risen = -1;  // a block of the group has risen (-1: not decided)
    std::int8_t rings = -1;  // the click at the block rings on (-1: not decided)
  };
  static std::size_t Slot(std::int64_t k) { return static_cast<std::size_t>(k & static_cast<std::int64_t>(kBlocks - 1)); }

  // Whether a click's block lies within input samples [from, to] (ringing:
  // one that rings on).
  bool HitWithin(std::int64_t from, std::int64_t to, bool ringing, const AudioSpan& audio) {
    if (from >= clearFrom_ && to <= clearTo_) return false;  // no block there has risen
    return HitAfterAll(from, to, ringing, audio);
  }
  bool HitAfterAll(std::int64_t from, std::int64_t to, bool ringing, const AudioSpan& audio);
  // Whether the click at block k rings on: the low band stands
  // kClickRingRatio higher kClickRingAtS after it than as far before, and
  // over kClickRingFloor of the signal's power.
  bool Rings(std::int64_t k, const AudioSpan& audio);
  // No group over input samples [from, to] has risen (and the clear range
  // then reaches past them).
  bool ClearAfterAll(std::int64_t from, std::int64_t to, const AudioSpan& audio);
  // The powers of blocks [from, to] at hand.
  void Powers(std::int64_t from, std::int64_t to, const AudioSpan& audio);
  double Power(std::int64_t k) const { return power_[Slot(k)]; }
  // Block k's power has risen over the level before and after it (powers at hand).
  bool Risen(std::int64_t k) const;
  bool GroupRisen(std::int64_t g, const AudioSpan& audio);
  bool Band(std::int64_t k, const AudioSpan& audio);
  bool Hit(std::int64_t k, const AudioSpan& audio);
  // The low band's energy, per sample, around input sample n.
  double BandEnergy(std::int64_t n, const AudioSpan& audio) const;

  int decimation_, taps_;
  int block_;                                           // input samples a block
  int levelBlocks_, levelAway_;                         // the level's blocks and their distance
  int longestBlocks_;                                   // a burst's longest
  int margin_, ring_;                                   // input samples blanked before and after a click
  int tail_;                                            // and read through the narrower band-pass after one
  int after_;                                           // the longer of the two
  int ringAt_;                                          // kClickRingAtS in input samples
  int powerReach_;                                      // blocks either side of a block its rise reads
  std::array<int, kClickBandAwayS.size()> bandAway_{};  // in input samples
  int reach_, quickReach_;
  std::vector<float> windowRe_, windowIm_;  // the band's Hann window mixed down, centred
  double windowNorm_ = 0;                   // energy to the power of a tone at the band's centre
  std::vector<double> power_;               // sums of squares of blocks [powerFrom_, powerTo_]
  std::vector<double> levelSum_;            // the same over each block and the levelBlocks_ - 1 before
  std::int64_t powerFrom_ = 0, powerTo_ = -1;
  std::vector<Decided> blocks_, groups_;
  std::int64_t clearFrom_ = 0, clearTo_ = -1;  // input samples in groups none of whose blocks has risen
};

}  // namespace quavel
