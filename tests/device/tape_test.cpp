// The recording as a tape: where its origin falls and what time the recording
// is asked at.
#include "platform/device/tape.h"

#include <gtest/gtest.h>

#include <vector>

namespace quavel {
namespace {

// A source that records the times it is asked at and ends at `length`.
class TimesSource : public ConverterSource {
 public:
  explicit TimesSource(std::vector<DeviceTime>& asked, DeviceTime length) : asked_(asked), length_(length) {}
  std::uint8_t ValueAt(DeviceTime t) override {
    asked_.push_back(t);
    return 0;
  }
  bool Ended(DeviceTime t) const override { return t >= length_; }

 private:
  std::vector<DeviceTime>& asked_;
  DeviceTime length_;
};

TEST(Tape, TheSampleAndInterfaceClocksMeetAgainAfterTheCommonPhase) {
  const struct {
    int rateHz;
    std::int64_t ns;
  } cases[] = {
      {11025, 320'000'000},  // 3528 samples, 625 clock periods
      {44100, 320'000'000},
      {48000, 64'000'000},  // 3072 samples, 125 periods
      {8000, 64'000'000},
      {44101, 1},  // no common phase within a second: none sought
      {0, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(CommonPhaseNs(c.rateHz), c.ns) << c.rateHz;
}

TEST(Tape, PlaysFromItsStartOnceTheProgramListens) {
  std::vector<DeviceTime> asked;
  const DeviceTime length = DeviceTime::Seconds(10);
  TapeSource tape(std::make_unique<TimesSource>(asked, length), DeviceTime::Seconds(2), length, 320'000'000);
  // Before anyone listens, the tape stands at its start, however late it is.
  EXPECT_FALSE(tape.Ended(DeviceTime::Seconds(100)));
  EXPECT_FALSE(tape.Started());
  // Listening at 5.1 s: recording time 2 s stands at the next multiple of
  // 0.32 s at or after 3.1 s, that is 3.2 s, so 5.1 s reads 1.9 s.
  tape.Listen(DeviceTime::Seconds(5.1));
  tape.ValueAt(DeviceTime::Seconds(5.1));
  tape.ValueAt(DeviceTime::Seconds(6));
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0], DeviceTime::Seconds(1.9));
  EXPECT_EQ(asked[1], DeviceTime::Seconds(2.8));
  // A second Listen moves nothing; the end comes 8 s after recording time 2 s.
  tape.Listen(DeviceTime::Seconds(7));
  EXPECT_FALSE(tape.Ended(DeviceTime::Seconds(13.1)));
  EXPECT_TRUE(tape.Ended(DeviceTime::Seconds(13.2)));
}

}  // namespace
}  // namespace quavel
