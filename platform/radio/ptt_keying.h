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
// ends the waits of the transmission); so does a rig that does not key (the
// keyer's command fails, or the rig reads back "not keyed"), answered at the
// key-down before its tone reaches the output. Times are the device's; the keyer is
// also given the release delay in wall time, so a program that stops moving
// the device's time (idle in a menu) does not hold the rig keyed.
//
// A release counts as done once the keyer has answered it (the rig took
// the command); one not answered within a second is a "cannot unkey" line,
// is asked again, and at the end is tried a few times before the run counts
// as failed. While keyed, SIGINT, SIGTERM and SIGHUP are taken
// (transmit_signals.h): one ends the transmission as the time-out does, the
// rig is unkeyed, and then the hooks are given the signal.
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
#include "platform/radio/transmit_signals.h"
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
  // The transmission must end as after "q": a key-down ran past the limit,
  // or the rig did not key.
  std::function<void()> stopped;
  // A signal taken while keyed, once the rig is unkeyed (see TakenSignals):
  // `hadHandler` when a handler of the program's own was in place for it.
  std::function<void(int signal, bool hadHandler)> signalled;
  // For the screen alone: the rig has answered that it is keyed (true), or
  // has been released (false).
  std::function<void(bool keyed)> keyedState;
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
  // True when the rig may have been left keyed: a release the rig never
  // confirmed, or the keyer gone.
  bool Failed() const { return failed_; }

 private:
  // A due release, the limit, a signal (`mayEnd`: it may be acted on), the
  // keyer's notes.
  void Check(DeviceTime t, bool mayEnd = true);
  int TakeNotes(DeviceTime t, int waitMs);  // how many came
  void Note(const KeyerNote& note, DeviceTime t);
  // Ends the key-down at `at` now: the release sent (unless the keyer has
  // released already), the output silenced.
  void Cut(DeviceTime at, bool timedOut, bool sendRelease);
  void SendRelease(std::int64_t afterMs);
  void TimeOut(DeviceTime at, DeviceTime now, bool keyerReleased = false);
  // Waits for the keyer's answer to a key-down, up to a second.
  void AwaitKeyed(DeviceTime t);
  // The rig did not key: the key-down ends, the output falls silent until
  // FFh and the transmission is stopped.
  void StopUnkeyed(DeviceTime t);
  void StopBySignal(DeviceTime t);
  // Waits for the answer to the release sent, asking again up to `tries`
  // times; true once it has come.
  bool AwaitRelease(DeviceTime t, int tries);
  // A release not answered when due: "cannot unkey", asked again once.
  void CheckUnanswered();
  void SayNoAnswer();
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
  bool keyRefused_ = false;       // the keyer could not key for this key-down
  bool keyAnswered_ = false;      // the keyer has answered this key-down
  bool notKeyed_ = false;         // ... and the rig is not keyed
  bool releaseUnanswered_ = false;  // a release of a keyed rig not yet answered
  bool releaseAnswered_ = false;    // the keyer has released this key-down
  WallTime releaseDue_{};           // when its answer is due (wall time)
  bool unkeyReported_ = false;      // "cannot unkey" said for it
  bool failed_ = false;
  std::optional<TakenSignals> signals_;  // while keyed
};

}  // namespace quavel
