// Clicks blanked by their envelope, before the lag products: a band-pass
// output whose level stands kClickRatio or more over the recent level (and
// over the level of the last fraction of a second) is
// part of a click when the level falls back to the recent level within
// kClickLongestS after it (the blanker looks that far ahead) and the rise
// lasts kClickShortestS or
// more (the noise's own peaks are shorter) and holds no steady tone (the
// white noise of a click; not two paths' tones adding up); it is then set to 0, so the products
// that reach it carry nothing and the click neither starts a pulse nor
// streaks a line. A rise that lasts longer is a new level (a signal
// starting, a fade ending) and is left alone. On a clean signal the level
// of an FM tone stands still: nothing is blanked.
#pragma once

#include <cstddef>
#include <span>

#include "platform/dsp/band_pass.h"

namespace quavel {

inline constexpr double kClickRatio = 3.0;          // of the recent level (9.5 dB)
inline constexpr double kClickLongestS = 3.0e-3;    // a click after the band-pass: 1 ms burst and the filter
inline constexpr double kClickBackRatio = 1.5;      // the level after a click, of the recent level
inline constexpr double kClickShortestS = 0.5e-3;   // shorter rises are the noise's own peaks
inline constexpr double kClickLevelS = 10.0e-3;     // the recent level's time constant
inline constexpr double kClickSlowLevelS = 0.3;     // and the slow level's
inline constexpr double kClickCoherence = 0.6;     // a burst steadier than this is a tone
inline constexpr std::size_t kClickCoherenceLag = 4;
inline constexpr double kClickLowestLevel = 0.002;  // below this recent level (of full scale) nothing is blanked

class ClickBlanker {
 public:
  // rateHz: the band-pass outputs' rate.
  explicit ClickBlanker(double rateHz);
  // Outputs looked at after the one decided.
  int Ahead() const { return ahead_; }
  // Whether output window[0] is blanked; window: it and the Ahead() outputs
  // after it.
  bool Blank(std::span<const ComplexSample> window);
  // The outputs no longer follow on (the converter skipped ahead).
  void Restart() { restarted_ = true; }

 private:
  int ahead_, shortest_;
  double follow_, followSlow_;  // the levels' steps per output
  double recent_ = 0, slow_ = 0;  // the recent and slow levels, of outputs not blanked
  bool restarted_ = true;
  int highBefore_ = 0;  // outputs over the limit just before this one
  bool burstIsClick_ = false;  // the burst they belong to
};

}  // namespace quavel
