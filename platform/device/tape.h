// A recording played as a tape: it does not run while the operator reads the
// menus, but starts when the program first listens to it (the first engine
// action, or the first converter reading such as the tune meter's), at a
// chosen position (QUAVEL_RX_START). From then on recording time follows
// device time one to one.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/device/interface_device.h"
#include "platform/device_time.h"

namespace quavel {

class TapeSource final : public ConverterSource {
 public:
  // `recording` is read from `start` on; `length` is its whole length, when
  // known; the tape's origin is placed on a multiple of `alignment` (ns, >= 1).
  TapeSource(std::unique_ptr<ConverterSource> recording, DeviceTime start, std::optional<DeviceTime> length,
             std::int64_t alignmentNs = 1);

  std::uint8_t ValueAt(DeviceTime t) override;
  bool Ended(DeviceTime t) const override;
  void Listen(DeviceTime t) override;
  double TuningHz() const override { return recording_->TuningHz(); }

  bool Started() const { return origin_.has_value(); }
  // The device time at which recording time 0 stands, once started.
  std::optional<DeviceTime> Origin() const { return origin_; }
  DeviceTime Start() const { return start_; }
  // The recording's whole length, when the file says it.
  std::optional<DeviceTime> Length() const { return length_; }
  // Started at a position the recording has turned out not to reach (a
  // stream of unknown length that ended before it).
  bool EndedBeforeStart() const { return origin_ && start_.Nanoseconds() > 0 && recording_->Ended(start_); }

 private:
  DeviceTime Position(DeviceTime t) const { return origin_ ? t - *origin_ : start_; }

  std::unique_ptr<ConverterSource> recording_;
  DeviceTime start_;
  std::optional<DeviceTime> length_;
  std::int64_t alignmentNs_;
  std::optional<DeviceTime> origin_;  // the device time at which recording time 0 stands
};

// Opens the recording at `path` as a tape starting `startSeconds` (>= 0) in.
// Throws AudioError naming the file and the reason.
std::unique_ptr<TapeSource> OpenTape(const std::string& path, double startSeconds);

// The shortest time (ns) that is a whole number of samples at `rateHz` and
// of nominal interface clock periods; 1 when that is longer than a second.
std::int64_t CommonPhaseNs(int rateHz);

// "2:19": whole minutes and seconds of a time, for the operator.
std::string MinutesSeconds(DeviceTime t);

}  // namespace quavel
