/*
 * Keeps one status line on standard error while a transmission runs. The constructor notes the
 * start, Show redraws the line, and the destructor erases it so that later output begins on an
 * empty row.
 */
#include "app/pic/send_progress.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>

#include "platform/device/tape.h"

namespace quavel::pic {
namespace {

constexpr WallDuration kShowEvery = std::chrono::milliseconds(200);

}  // namespace

std::string MinutesTenths(double seconds) {
  char text[32];
  // Rounded to tenths before splitting, so that 59.96 s carries over to "1:00.0".
  const long t = std::lround(std::max(0.0, seconds) * 10);
  std::snprintf(text, sizeof text, "%ld:%02ld.%ld", t / 600, t / 10 % 60, t % 10);
  return text;
}

SendProgress::SendProgress(std::string mode, bool realTime)
    : mode_(std::move(mode)), realTime_(realTime), terminal_(isatty(STDERR_FILENO) != 0) {
  started_ = wall_.Now();
}

SendProgress::~SendProgress() {
  if (terminal_ && anyShown_) std::fputs("\r\033[K", stderr);
}

void SendProgress::Show(DeviceTime done, DeviceTime total) {
  if (!terminal_ || total.Nanoseconds() <= 0) return;
  const WallTime now = wall_.Now();
  // The first call and the one that reaches the total are let through whatever the interval.
  if (anyShown_ && now - shown_ < kShowEvery && done < total) return;
  const double share = done.Seconds() / total.Seconds();
  DeviceTime left = total - done;
  if (!realTime_) {
    const double elapsed = std::chrono::duration<double>(now - started_).count();
    // A quarter done after 2 s leaves 2 * 0.75 / 0.25 = 6 s.
    left = DeviceTime::Seconds(share > 0 ? elapsed * (1 - share) / share : 0);
  }
  std::fprintf(stderr, "\r\033[Ksending %s  %3d %%  %s left", mode_.c_str(), static_cast<int>(share * 100),
               MinutesSeconds(left).c_str());
  std::fflush(stderr);
  shown_ = now;
  anyShown_ = true;
}

}  // namespace quavel::pic
