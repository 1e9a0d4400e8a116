// Frames mixed to mono: the sum of the channels times 1/channels, the same
// bits for one channel (taken four frames at a time) as for the general
// sum, including a negative zero (which the sum makes positive) and the
// frames past the last whole four.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

#include "platform/device/sndfile_handle.h"

namespace quavel::test {
namespace {

const std::vector<float> kSamples{0.25f, -0.0f, 0.0f, -1.0f, 1e-40f, -1e-40f, 0.999f, -0.5f, 3e-8f, -0.0f, 0.125f};

// The mix as the general sum works it out, frame by frame.
std::vector<float> SumMix(const std::vector<float>& interleaved, int channels) {
  std::vector<float> out(interleaved.size() / static_cast<std::size_t>(channels));
  const float scale = 1.0f / static_cast<float>(channels);
  for (std::size_t f = 0; f < out.size(); ++f) {
    float sum = 0;
    for (int c = 0; c < channels; ++c) sum += interleaved[f * static_cast<std::size_t>(channels) + c];
    out[f] = sum * scale;
  }
  return out;
}

TEST(MixToMono, EveryFrameIsTheChannelsSumScaled) {
  for (int channels : {1, 2, 3}) {
    for (std::size_t frames : {std::size_t{0}, std::size_t{3}, std::size_t{4}, std::size_t{9}}) {
      SCOPED_TRACE(testing::Message() << channels << " channels, " << frames << " frames");
      std::vector<float> interleaved;
      for (std::size_t k = 0; k < frames * static_cast<std::size_t>(channels); ++k)
        interleaved.push_back(kSamples[k % kSamples.size()]);
      std::vector<float> out(frames, std::numeric_limits<float>::quiet_NaN());
      MixToMono(interleaved.data(), static_cast<sf_count_t>(frames), channels, out.data());
      const std::vector<float> expected = SumMix(interleaved, channels);
      for (std::size_t f = 0; f < frames; ++f)
        EXPECT_EQ(std::bit_cast<std::uint32_t>(out[f]), std::bit_cast<std::uint32_t>(expected[f])) << "frame " << f;
    }
  }
}

}  // namespace
}  // namespace quavel::test
