/*
 * Computes an unscaled forward FFT in place, from two tables the constructor works out once for a
 * fixed length: Forward reorders the input by swap_, then merges ever longer transforms with
 * factors from twiddle_.
 */
#include "platform/dsp/radix_two_fft.h"

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <utility>

namespace quavel {

RadixTwoFft::RadixTwoFft(int length) : twiddle_(static_cast<std::size_t>(length / 2)), swap_(static_cast<std::size_t>(length)) {
  if (length < 2 || (length & (length - 1)) != 0) throw std::invalid_argument("FFT length not a power of two");
  for (int k = 0; k < length / 2; ++k) {
    const double phase = -2 * std::numbers::pi * k / length;
    twiddle_[static_cast<std::size_t>(k)] = {static_cast<float>(std::cos(phase)), static_cast<float>(std::sin(phase))};
  }
  int bits = 0;
  while ((1 << bits) < length) ++bits;
  for (int i = 0; i < length; ++i) {
    std::uint32_t r = 0;
    // Mirrors the index's low bits: at length 8, 3 (011) gives 6 (110).
    for (int b = 0; b < bits; ++b) r |= ((static_cast<std::uint32_t>(i) >> b) & 1u) << (bits - 1 - b);
    swap_[static_cast<std::size_t>(i)] = r;
  }
}

// x must hold at least the constructor's length of elements.
void RadixTwoFft::Forward(std::vector<std::complex<float>>& x) const {
  const std::size_t n = swap_.size();
  // Swapping only where the partner is higher moves each pair once; a second swap would undo it.
  for (std::size_t i = 0; i < n; ++i)
    if (swap_[i] > i) std::swap(x[i], x[swap_[i]]);
  // The stride fits one table to every pass: at length 8, half = 2 reads entries 0 and 2.
  for (std::size_t half = 1, stride = n / 2; half < n; half *= 2, stride /= 2)
    for (std::size_t start = 0; start < n; start += 2 * half)
      for (std::size_t k = 0; k < half; ++k) {
        const std::complex<float> t = twiddle_[k * stride] * x[start + k + half];
        // The difference goes first, as the sum overwrites x[start + k].
        x[start + k + half] = x[start + k] - t;
        x[start + k] += t;
      }
}

}  // namespace quavel
