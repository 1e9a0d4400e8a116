// Stage 2 of the converter: the lag product z[i] conj(z[i - lag]) of two
// band-pass outputs, turned back by the centre frequency's own phase advance
// over the lag, so its angle is the advance of (f - centre) alone: inside
// -pi..pi for |f - centre| below rate / (2 lag).
#pragma once

#include <cmath>
#include <numbers>

#include "platform/dsp/band_pass.h"
#include "platform/dsp/fast_atan2.h"

namespace quavel {

struct Complex {
  double re = 0, im = 0;
};

class LagProduct {
 public:
  LagProduct(double decimatedRateHz, double centreHz, int lagSteps)
      : centreHz_(centreHz), hzPerRad_(decimatedRateHz / (kTwoPi * lagSteps)) {
    const double centreLagRad = kTwoPi * centreHz / decimatedRateHz * lagSteps;
    cos_ = std::cos(centreLagRad);
    sin_ = std::sin(centreLagRad);
  }
  // The product of the newest output z and the one lag steps before it.
  Complex Of(ComplexSample z, ComplexSample before) const {
    const double re = static_cast<double>(z.re) * before.re + static_cast<double>(z.im) * before.im;
    const double im = static_cast<double>(z.im) * before.re - static_cast<double>(z.re) * before.im;
    return {re * cos_ + im * sin_, im * cos_ - re * sin_};
  }
  // The frequency whose product points the way of (re, im).
  double FrequencyHz(double re, double im) const { return centreHz_ + FastAtan2(im, re) * hzPerRad_; }
  // The angle of a steady tone's products.
  double AngleRad(double hz) const { return (hz - centreHz_) / hzPerRad_; }

 private:
  static constexpr double kTwoPi = 2 * std::numbers::pi;
  double centreHz_, hzPerRad_;
  double cos_ = 1, sin_ = 0;
};

}  // namespace quavel
