// Wall time and device time stay apart: neither converts to the other by
// itself, and the named crossings keep every nanosecond both ways.
#include "platform/wall_clock.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace quavel {
namespace {

template <typename A, typename B>
concept Addable = requires(A a, B b) {
  a + b;
};
template <typename A, typename B>
concept Comparable = requires(A a, B b) {
  a < b;
};

static_assert(!std::is_convertible_v<WallDuration, DeviceTime>);
static_assert(!std::is_convertible_v<DeviceTime, WallDuration>);
static_assert(!std::is_constructible_v<DeviceTime, WallDuration>);
static_assert(!std::is_constructible_v<WallDuration, DeviceTime>);
static_assert(!Addable<DeviceTime, WallDuration> && !Addable<WallDuration, DeviceTime>);
static_assert(!Addable<WallTime, DeviceTime> && !Addable<DeviceTime, WallTime>);
static_assert(!Comparable<DeviceTime, WallDuration>);
// The checks above can see a sum or a comparison where one exists.
static_assert(Addable<DeviceTime, DeviceTime> && Addable<WallTime, WallDuration> && Comparable<DeviceTime, DeviceTime>);

TEST(WallClock, SpansCrossBetweenTheClocksExactly) {
  for (const std::int64_t ns : {std::int64_t{0}, std::int64_t{1}, std::int64_t{-1}, std::int64_t{1'500'000'001},
                                std::int64_t{-86'400} * 1'000'000'000}) {
    SCOPED_TRACE(ns);
    EXPECT_EQ(WallSpan(DeviceTime{ns}), WallDuration{ns});
    EXPECT_EQ(DeviceSpan(WallDuration{ns}), DeviceTime{ns});
    EXPECT_EQ(DeviceSpan(WallSpan(DeviceTime{ns})), DeviceTime{ns});
  }
  EXPECT_EQ(WallSpan(DeviceTime::Milliseconds(250)), std::chrono::milliseconds(250));
}

}  // namespace
}  // namespace quavel
