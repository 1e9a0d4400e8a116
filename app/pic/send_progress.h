// The progress line of a transmission on a terminal: the mode, the share
// sent and the time left, rewritten in place on standard error at most five
// times a second; nothing when standard error is not a terminal.
#pragma once

#include <string>

#include "platform/device_time.h"
#include "platform/wall_clock.h"

namespace quavel::pic {

class SendProgress {
 public:
  // `realTime`: the time left is the audio's; else it is estimated from
  // the pace so far (a file is written faster than it plays).
  SendProgress(std::string mode, bool realTime);
  ~SendProgress();  // the line is cleared
  SendProgress(const SendProgress&) = delete;
  SendProgress& operator=(const SendProgress&) = delete;
  void Show(DeviceTime done, DeviceTime total);

 private:
  std::string mode_;
  bool realTime_;
  bool terminal_;
  SteadyWallClock wall_;
  WallTime started_{}, shown_{};
  bool anyShown_ = false;
};

// "1:05.3" for 65.3 s.
std::string MinutesTenths(double seconds);

}  // namespace quavel::pic
