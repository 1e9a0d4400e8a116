// A fast four-quadrant arc tangent for the discriminator's phase steps:
// octant reduction and the degree-17 odd polynomial of Abramowitz and Stegun
// 4.4.49 (|error| <= 2e-8 rad on |x| <= 1), about ten times cheaper than
// std::atan2 and far below the 2.5e-3 rad that would move a reading.
#pragma once

#include <cmath>
#include <numbers>

namespace quavel {

constexpr double AtanUnit(double x) {  // |x| <= 1
  // atan(x) / x = sum a_k u^k with u = x^2, evaluated in Estrin's scheme
  // (independent pairs) to keep the dependency chain short.
  const double u = x * x, u2 = u * u, u4 = u2 * u2, u8 = u4 * u4;
  const double p01 = 1.0 - 0.3333314528 * u;
  const double p23 = 0.1999355085 - 0.1420889944 * u;
  const double p45 = 0.1065626393 - 0.0752896400 * u;
  const double p67 = 0.0429096138 - 0.0161657367 * u;
  const double p03 = p01 + p23 * u2;
  const double p47 = p45 + p67 * u2;
  return x * (p03 + p47 * u4 + 0.0028662257 * u8);
}

// Angle of (x, y) in -pi..pi; 0 for the origin. Written without branches on
// the data (noisy phase steps change quadrant at random).
inline double FastAtan2(double y, double x) {
  const double ax = std::fabs(x), ay = std::fabs(y);
  const double big = ax > ay ? ax : ay, small = ax > ay ? ay : ax;
  const double ratio = big > 0 ? small / big : 0.0;
  double angle = AtanUnit(ratio);
  angle = ay > ax ? std::numbers::pi / 2 - angle : angle;
  angle = x < 0 ? std::numbers::pi - angle : angle;
  return std::copysign(angle, y);
}

}  // namespace quavel
