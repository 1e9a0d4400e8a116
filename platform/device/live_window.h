// The time window of live audio: device time held around the sound card's
// stream position, so the interface clock is locked to the sample clock.
//
//   - never ahead of the captured audio: a reading at device time t needs the
//     samples up to t plus the converter's look-ahead;
//   - while the tone generator sounds, never more than kPlaybackBuffer ahead
//     of the sample being played (the playback queue stays short);
//   - when device time has fallen more than kLiveJumpBehind behind that live
//     position (the shell sat in a menu, the host was busy), it jumps forward
//     to it instead of working through stale audio;
//   - while it waits it sleeps (kLiveShortestSleep..kLiveLongestSleep at
//     a time, the stream moves in blocks) and lets the front end pump its
//     events between sleeps; it never spins;
//   - a stream that has not moved for kLiveStall of wall time while the
//     device waits for it counts as stalled: waits give up (Stopped) until it
//     moves again, which Stopped itself looks at; before its first samples
//     have arrived a stream gets kLiveFirstSamples (a sound server may take
//     most of a second to start one); a closed window stops it for good.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/device/interface_device.h"
#include "platform/device_time.h"
#include "platform/wall_clock.h"

namespace quavel {

inline constexpr DeviceTime kPlaybackBuffer = DeviceTime::Microseconds(150'000);
inline constexpr DeviceTime kLiveJumpBehind = DeviceTime::Microseconds(2'000'000);
inline constexpr WallDuration kLiveStall = std::chrono::seconds(1);
inline constexpr WallDuration kLiveFirstSamples = std::chrono::seconds(5);
inline constexpr WallDuration kLiveShortestSleep = std::chrono::milliseconds(1);
inline constexpr WallDuration kLiveLongestSleep = std::chrono::milliseconds(5);

// The live stream's positions, in device time.
class LiveStream {
 public:
  virtual ~LiveStream() = default;
  // The latest device time at which a reading finds all the audio it needs
  // captured; nullopt when nothing is captured live.
  virtual std::optional<DeviceTime> CaptureLimit() = 0;
  // The device time of the sample playing now, while the tone generator
  // sounds on a live playback; nullopt otherwise.
  virtual std::optional<DeviceTime> PlaybackPosition() = 0;
};

class LiveWindow : public Pacer {
 public:
  LiveWindow(LiveStream& stream, WallClock& clock);
  // `pump` runs between sleeps (the window's events and redraws).
  void SetPump(std::function<void()> pump) { pump_ = std::move(pump); }
  // How far device time may run now; nullopt when nothing bounds it.
  std::optional<DeviceTime> LivePosition();
  DeviceTime Allow(DeviceTime wanted) override;
  bool Stopped() const override;
  // Every wait gives up from now on (the window was closed).
  void Stop() { stopped_ = true; }

 private:
  std::optional<DeviceTime> PositionOfStream() const;
  LiveStream& stream_;
  WallClock& clock_;
  std::function<void()> pump_;
  bool stopped_ = false;
  mutable bool stalled_ = false;
  std::optional<DeviceTime> stalledAt_;  // the live position when the stall was seen
};

}  // namespace quavel
