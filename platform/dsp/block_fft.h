// A forward FFT of one fixed length, X[k] = sum x[n] e^(-j 2 pi k n / N),
// by liquid-dsp: its plan and buffers made once, so a transform a block
// costs the transform alone.
#pragma once

#include <complex>
#include <memory>
#include <vector>

struct fftplan_s;  // liquid-dsp's plan

namespace quavel {

class BlockFft {
 public:
  explicit BlockFft(int length);
  BlockFft(const BlockFft& other) : BlockFft(other.Length()) {}
  BlockFft& operator=(const BlockFft& other);
  BlockFft(BlockFft&&) noexcept = default;
  BlockFft& operator=(BlockFft&&) noexcept = default;
  ~BlockFft() = default;

  int Length() const { return static_cast<int>(in_.size()); }
  // x.size() == Length(): replaced by its transform.
  void Forward(std::vector<std::complex<float>>& x) const;

 private:
  struct PlanDeleter {
    void operator()(fftplan_s* plan) const;
  };
  // The plan reads in_ and writes out_; a transform changes nothing else.
  mutable std::vector<std::complex<float>> in_, out_;
  std::unique_ptr<fftplan_s, PlanDeleter> plan_;
};

}  // namespace quavel
