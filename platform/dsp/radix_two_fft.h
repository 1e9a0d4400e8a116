// A forward FFT of a power-of-two length, in place, with its twiddles and
// bit-reversed order worked out once: X[k] = sum x[n] e^(-j 2 pi k n / N).
#pragma once

#include <complex>
#include <cstdint>
#include <vector>

namespace quavel {

class RadixTwoFft {
 public:
  explicit RadixTwoFft(int length);  // a power of two
  int Length() const { return static_cast<int>(swap_.size()); }
  void Forward(std::vector<std::complex<float>>& x) const;  // x.size() == Length()

 private:
  std::vector<std::complex<float>> twiddle_;  // e^(-j 2 pi k / N), k < N / 2
  std::vector<std::uint32_t> swap_;           // each index bit-reversed
};

}  // namespace quavel
