// Keying the transmitter from the tone generator. The transmitter is keyed
// from the first data write of a code other than FFh after FFh, and released
// once FFh has been written again, the audio written before it has been
// played (a live playback: when its position passes the FFh; a file: at
// once) and the tail has passed:
//
//   data writes  FF  00  95  48 ... 95  FF
//   transmitter      |<---- keyed ------->|<- lag + tail ->| released
//   (lag: how long the audio written before FFh still takes to play)
//
// A tone that starts again before the release is due keeps the same
// key-down. A key-down longer than the limit is released, the output falls
// silent until the program writes FFh, and the hooks are told (the device
// ends the waits of the transmission). Times are the device's; the keyer is
// also given the release delay in wall time, so a program that stops moving
// the device's time (idle in a menu) does not hold the rig keyed.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/device/interface_device.h"
#include "platform/device/live_window.h"
#include "platform/radio/ptt_keyer.h"
#include "platform/radio/ptt_settings.h"
#include "platform/wall_clock.h"

namespace quavel {

// One key-down in device time.
struct KeyingSpan {
  DeviceTime keyDown;
  std::optional<DeviceTime> release;  // nullopt: keyed still
  bool timedOut = false;
};

struct KeyingHooks {
  // One line for the screen and standard error (the rig disagrees, a time-out).
  std::function<void(const std::string& line)> say;
  // A key-down ran past the limit: the transmission must end as after "q".
  std::function<void()> timedOut;
};

class KeyingSink final : public ToneSink {
 public:
  // `playback` (may be null): the live playback whose position tells when
  // audio has been played; without it audio counts as played when written.
  // `what` names the rig in lines. `wall` paces the release at the end.
  KeyingSink(std::unique_ptr<ToneSink> inner, KeyerLink& keyer, const PttSettings& settings, std::string what,
             LiveStream* playback, KeyingHooks hooks, WallClock& wall);
  void ToneAt(DeviceTime t, std::uint8_t code) override;
  void AdvanceTo(DeviceTime t) override;
  // Finishes the output, then releases: after the pending tail, or at once
  // when a tone still sounds.
  void Finish(DeviceTime t) override;
  const std::vector<KeyingSpan>& Spans() const { return spans_; }

 private:
  void Check(DeviceTime t);  // a due release, the limit, the keyer's notes
  void TakeNotes(DeviceTime t, int waitMs);
  void TimeOut(DeviceTime at, DeviceTime now);
  void ReleaseAtEnd(DeviceTime t);

  std::unique_ptr<ToneSink> inner_;
  KeyerLink& keyer_;
  PttSettings settings_;
  std::string what_;
  LiveStream* playback_;
  KeyingHooks hooks_;
  WallClock& wall_;
  std::vector<KeyingSpan> spans_;
  bool sounding_ = false;  // the last code written was a tone
  bool silenced_ = false;  // timed out: tones reach no output until FFh
  bool keyed_ = false;     // keyed, or a release is pending
  std::optional<DeviceTime> releaseAt_;
  WallTime releaseWall_{};  // when the keyer releases by its wall clock
  DeviceTime notesCheckedAt_{};
  bool ended_ = false;
};

}  // namespace quavel
