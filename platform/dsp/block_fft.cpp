/*
 * Runs forward FFTs through a liquid-dsp plan tied to two buffers the object owns.
 */
#include "platform/dsp/block_fft.h"

#include <algorithm>
#include <stdexcept>

// liquid-dsp's complex type is std::complex<float> once <complex> is in.
#include <liquid/liquid.h>

namespace quavel {

void BlockFft::PlanDeleter::operator()(fftplan_s* plan) const { fft_destroy_plan(plan); }

BlockFft::BlockFft(int length) {
  if (length < 2) throw std::invalid_argument("FFT length under 2");
  in_.resize(static_cast<std::size_t>(length));
  out_.resize(static_cast<std::size_t>(length));
  plan_.reset(fft_create_plan(static_cast<unsigned>(length), in_.data(), out_.data(), LIQUID_FFT_FORWARD, 0));
}

// The plan holds its own buffers' addresses, so a copy builds a new plan; the move keeps the
// vectors' storage, leaving those addresses valid.
BlockFft& BlockFft::operator=(const BlockFft& other) {
  if (this != &other) *this = BlockFft(other.Length());
  return *this;
}

// Const, yet it overwrites the member buffers, so calls on one object must not overlap.
void BlockFft::Forward(std::vector<std::complex<float>>& x) const {
  std::copy(x.begin(), x.end(), in_.begin());
  fft_execute(plan_.get());
  std::copy(out_.begin(), out_.end(), x.begin());
}

}  // namespace quavel
