// Phase-continuous tone synthesis (see tone_renderer.h).
#include "platform/device/tone_renderer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/device/tone_codes.h"

namespace quavel {

void ToneRenderer::Render(std::int64_t from, int count, float* out) const {
  if (silent_) {
    std::fill(out, out + count, 0.0f);
    return;
  }
  // Exact sine at the start of every block of 64 samples, a rotation within it.
  constexpr int kBlock = 64;
  const double stepCos = std::cos(stepRad_), stepSin = std::sin(stepRad_);
  for (int done = 0; done < count; done += kBlock) {
    // Counting from the segment start, not from this call, makes successive calls continue one
    // wave.
    const double phase = segmentPhaseRad_ + stepRad_ * static_cast<double>(from + done - segmentStart_);
    double c = std::cos(phase), s = std::sin(phase);
    const int end = std::min(count, done + kBlock);
    for (int n = done; n < end; ++n) {
      out[n] = static_cast<float>(amplitude_ * s);
      // The sine line below still needs the old c, so the new cosine waits in nextC.
      const double nextC = c * stepCos - s * stepSin;
      s = s * stepCos + c * stepSin;
      c = nextC;
    }
  }
}

void ToneRenderer::ChangeAt(std::int64_t at, std::uint8_t code) {
  // Must run before the start and step are overwritten: the old tone's phase at `at` becomes the
  // new tone's first phase, avoiding a jump. Silence leaves the phase where the last tone stopped.
  if (!silent_) {
    const double phase = segmentPhaseRad_ + stepRad_ * static_cast<double>(at - segmentStart_);
    segmentPhaseRad_ = std::fmod(phase, 2 * std::numbers::pi);
  }
  segmentStart_ = at;
  const std::optional<double> hz = ToneFrequencyHz(code);
  silent_ = !hz.has_value();
  // Radians per sample: code 29 (1100 Hz) at 11025 Hz gives about 0.627.
  stepRad_ = hz ? 2 * std::numbers::pi * *hz / rateHz_ : 0.0;
}

}  // namespace quavel
