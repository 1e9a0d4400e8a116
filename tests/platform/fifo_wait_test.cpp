// The watch over a FIFO's open, on a clock the test drives: the line comes
// once the settle time has passed on that clock and not a moment before, says
// which end the program waits for, and nothing is watched for a path that is
// no FIFO. No test waits real time for the settle time.
#include "platform/fifo_wait.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <thread>

#include "tests/support/test_rig.h"

namespace quavel {
namespace {

// A wall clock that moves only by the sleeps asked for, up to `stop`, and
// stands still there (a sleep then only yields the thread). Safe to read from the test
// while the watcher sleeps on it.
class StoppingClock : public WallClock {
 public:
  explicit StoppingClock(WallDuration stop) : stop_(stop.count()) {}
  WallTime Now() override { return WallTime{WallDuration{now_.load()}}; }
  void Sleep(WallDuration span) override {
    ++sleeps_;
    const std::int64_t now = now_.load();
    if (now >= stop_) std::this_thread::yield();
    now_ = std::min(now + span.count(), stop_);
  }
  WallDuration Elapsed() const { return WallDuration{now_.load()}; }
  int Sleeps() const { return sleeps_; }

 private:
  std::int64_t stop_;
  std::atomic<std::int64_t> now_{0};
  std::atomic<int> sleeps_{0};
};

// Spins (no sleep) until `done`, with a guard against a watch that never gets there.
template <class Done>
bool SpinUntil(Done done) {
  for (long i = 0; i < 20'000'000; ++i) {
    if (done()) return true;
    std::this_thread::yield();
  }
  return false;
}

struct EndCase {
  FifoWait::End end;
  const char* line;
};

TEST(FifoWait, SaysWhichEndItWaitsForOnceTheSettleTimeHasPassed) {
  const EndCase cases[] = {
      {FifoWait::End::Reading, "QUAVEL_RX: waiting for a program to write to in.fifo\n"},
      {FifoWait::End::Writing, "QUAVEL_RX: waiting for a program to read in.fifo\n"},
  };
  test::TempDir dir;
  ASSERT_EQ(::mkfifo("in.fifo", 0600), 0);
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.line);
    StoppingClock clock(FifoWait::kSettle * 10);
    testing::internal::CaptureStderr();
    {
      const FifoWait wait("in.fifo", c.end, "QUAVEL_RX", clock);
      ASSERT_TRUE(SpinUntil([&] { return wait.Announced(); }));
      EXPECT_EQ(clock.Elapsed(), FifoWait::kSettle);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
  }
}

TEST(FifoWait, AnOpenThatReturnsWithinTheSettleTimeIsNotAnnounced) {
  test::TempDir dir;
  ASSERT_EQ(::mkfifo("in.fifo", 0600), 0);
  StoppingClock clock(FifoWait::kSettle - std::chrono::microseconds(1));
  testing::internal::CaptureStderr();
  {
    const FifoWait wait("in.fifo", FifoWait::End::Reading, "QUAVEL_KEYS", clock);
    // The watch has come to the last moment before the line is due.
    ASSERT_TRUE(SpinUntil([&] { return clock.Elapsed() == FifoWait::kSettle - std::chrono::microseconds(1); }));
    EXPECT_FALSE(wait.Announced());
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(FifoWait, NothingIsWatchedForAPathThatIsNoFifo) {
  test::TempDir dir;
  std::ofstream("plain.wav") << "RIFF";
  ASSERT_EQ(::mkdir("folder", 0700), 0);
  for (const char* path : {"plain.wav", "folder", "missing.fifo"}) {
    SCOPED_TRACE(path);
    StoppingClock clock(FifoWait::kSettle * 10);
    testing::internal::CaptureStderr();
    { const FifoWait wait(path, FifoWait::End::Reading, "QUAVEL_RX", clock); }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(clock.Sleeps(), 0);
  }
}

}  // namespace
}  // namespace quavel
