// The input's sample buffer: what is still needed but far behind the reader
// goes to the spill file and comes back exactly, so a picture is received
// alike whether its audio stayed in memory or not.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "app/monitor/audio_input.h"
#include "app/monitor/segment_receiver.h"
#include "app/monitor/stream_buffer.h"
#include "tests/monitor/monitor_fixtures.h"
#include "tests/support/test_rig.h"

namespace quavel::test {
namespace {

class MonitorBuffer : public ::testing::Test {
 protected:
  TempDir dir;
};

TEST_F(MonitorBuffer, SpilledSamplesComeBackExactlyAndMemoryStaysBounded) {
  Audio audio = Gap(60.0, 0.3, 13);  // 661,500 samples
  WriteWav("noise.wav", audio);
  const Audio expected = ReadWav("noise.wav");
  monitor::AudioInput input("noise.wav");
  constexpr std::int64_t kMostHeld = 50'000;
  monitor::StreamBuffer stream(input, kMostHeld);
  stream.KeepFrom(1000);  // everything from sample 1000 on is still needed
  std::size_t mostHeld = 0;
  for (std::int64_t n = 0; n + 500 <= static_cast<std::int64_t>(expected.size()); n += 500) {
    const float* x = stream.Samples(n, 500);
    ASSERT_EQ(x[0], expected[static_cast<std::size_t>(n)]) << n;
    mostHeld = std::max(mostHeld, stream.HeldSamples());
  }
  EXPECT_LT(mostHeld, 200'000u);
  EXPECT_GT(stream.SpilledSamples(), 400'000);
  // Read back from the spill file, across its end into memory.
  const std::int64_t length = static_cast<std::int64_t>(expected.size());
  for (std::int64_t at : {std::int64_t{1000}, std::int64_t{123457}, std::int64_t{400000}, length - 60000}) {
    const float* x = stream.Samples(at, 4000);
    for (int i = 0; i < 4000; ++i) ASSERT_EQ(x[i], expected[static_cast<std::size_t>(at + i)]) << at + i;
  }
  // No longer needed: forgotten.
  stream.KeepFrom(static_cast<std::int64_t>(expected.size()) - 1000);
  stream.Samples(static_cast<std::int64_t>(expected.size()) - 1000, 500);
  EXPECT_EQ(stream.SpilledSamples(), 0);
}

TEST_F(MonitorBuffer, PictureReceivedAlikeFromMemoryAndFromTheSpillFile) {
  Audio audio = Gap(0.5);
  Append(audio, HalfDarkPicture(SstvTestMode::RobotColour36));
  WriteWav("picture.wav", audio);
  const std::atomic<bool> stop{false};
  const std::int64_t cut = static_cast<std::int64_t>(0.5 * kRateHz) + static_cast<std::int64_t>(0.895 * kRateHz);
  auto receive = [&](std::int64_t mostHeld) {
    monitor::AudioInput input("picture.wav");
    monitor::StreamBuffer stream(input, mostHeld);
    stream.KeepFrom(cut);
    monitor::Reception first = monitor::ReceiveSegment(stream, cut, 13, 0, stop, 100);
    // Again from the cut, as the clock refit does: from the spill file now.
    monitor::Reception again = monitor::ReceiveSegment(stream, cut, 13, 0, stop, 100);
    EXPECT_TRUE(first.banks->bytes == again.banks->bytes);
    return std::pair{std::move(first), stream.SpilledSamples()};
  };
  const auto [inMemory, noneSpilled] = receive(monitor::StreamBuffer::kDefaultMostHeldSamples);
  const auto [spilled, someSpilled] = receive(40'000);
  EXPECT_EQ(noneSpilled, 0);
  EXPECT_GT(someSpilled, 100'000);
  EXPECT_TRUE(inMemory.banks->bytes == spilled.banks->bytes);
  EXPECT_EQ(inMemory.endSample, spilled.endSample);
}

}  // namespace
}  // namespace quavel::test
