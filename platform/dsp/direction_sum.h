// The directions of lag products summed over a window: each product counts
// by its angle alone, so a burst of noise (a few products of large
// magnitude) cannot outweigh the tone around it. The sum's angle gives the
// window's frequency, its length against the count the coherence (1 for a
// steady tone, small for noise).
#pragma once

#include <cmath>

#include "platform/dsp/lag_product.h"

namespace quavel {

struct WindowSum {
  double frequencyHz = 0, coherence = 0;
};

struct DirectionSum {
  double re = 0, im = 0;
  int count = 0;

  void Add(double unitRe, double unitIm) {
    re += unitRe;
    im += unitIm;
    ++count;
  }
  WindowSum Result(const LagProduct& lag) const {
    return {lag.FrequencyHz(re, im), std::sqrt(re * re + im * im) / static_cast<double>(count)};
  }
};

}  // namespace quavel
