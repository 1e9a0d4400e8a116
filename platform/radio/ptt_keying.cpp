// The tone generator's keying; see ptt_keying.h.
#include "platform/radio/ptt_keying.h"

#include <algorithm>

#include "platform/interface_registers.h"

namespace quavel {

namespace {

// The keyer's notes are read at most this often in device time.
constexpr DeviceTime kNotesInterval = DeviceTime::Microseconds(10'000);
// At the end, how long the last notes (the release's read-back) may take.
constexpr int kEndNotesWaitMs = 200;
// At the end, the longest wait for a pending release (the tail plus a lag).
constexpr WallDuration kEndReleaseWait = std::chrono::milliseconds(1500);

std::int64_t Milliseconds(DeviceTime t) { return (t.Nanoseconds() + 999'999) / 1'000'000; }

}  // namespace

KeyingSink::KeyingSink(std::unique_ptr<ToneSink> inner, KeyerLink& keyer, const PttSettings& settings, std::string what,
                       LiveStream* playback, KeyingHooks hooks, WallClock& wall)
    : inner_(std::move(inner)),
      keyer_(keyer),
      settings_(settings),
      what_(std::move(what)),
      playback_(playback),
      hooks_(std::move(hooks)),
      wall_(wall) {}

void KeyingSink::ToneAt(DeviceTime t, std::uint8_t code) {
  Check(t);
  const bool sounds = code != iface::kNoTone;
  if (sounds && !sounding_ && !silenced_) {
    if (keyed_) {
      releaseAt_.reset();  // the tone came back before the release: the same key-down
    } else {
      keyed_ = true;
      spans_.push_back(KeyingSpan{t, std::nullopt, false});
    }
    keyer_.Key();
  } else if (!sounds && sounding_ && keyed_ && !releaseAt_) {
    // The last tone is played `lag` after it was written (a live playback's queue).
    DeviceTime lag{};
    if (playback_) {
      if (const auto playing = playback_->PlaybackPosition(); playing && *playing < t) lag = t - *playing;
    }
    releaseAt_ = t + lag + settings_.tail;
    keyer_.Release(Milliseconds(lag + settings_.tail));
    releaseWall_ = wall_.Now() + WallSpan(lag + settings_.tail);
  }
  sounding_ = sounds;
  if (!sounds) silenced_ = false;
  inner_->ToneAt(t, silenced_ ? iface::kNoTone : code);
}

void KeyingSink::AdvanceTo(DeviceTime t) {
  Check(t);
  inner_->AdvanceTo(t);
}

void KeyingSink::Check(DeviceTime t) {
  // Due in the device's time (the audio's); the keyer may have released
  // before by its wall clock when the device's time stood still.
  if (keyed_ && releaseAt_ && t >= *releaseAt_) {
    spans_.back().release = *releaseAt_;
    keyed_ = false;
    releaseAt_.reset();
    keyer_.Release(0);
  }
  if (keyed_ && t - spans_.back().keyDown >= settings_.limit) TimeOut(spans_.back().keyDown + settings_.limit, t);
  if (t - notesCheckedAt_ >= kNotesInterval || t < notesCheckedAt_) TakeNotes(t, 0);
}

void KeyingSink::TakeNotes(DeviceTime t, int waitMs) {
  notesCheckedAt_ = t;
  for (const KeyerNote& note : keyer_.TakeNotes(waitMs)) {
    switch (note.kind) {
      case KeyerNote::Kind::Keyed:
        if (note.readback == PttReadback::NotKeyed && hooks_.say)
          hooks_.say("QUAVEL_PTT: " + what_ + " reports it is not keyed");
        break;
      case KeyerNote::Kind::Released:
        if (note.readback == PttReadback::Keyed && hooks_.say)
          hooks_.say("QUAVEL_PTT: " + what_ + " reports it is still keyed after the release");
        break;
      case KeyerNote::Kind::TimedOut:
        // The keyer's own wall-clock time-out, behind the device's.
        if (keyed_ && !ended_) TimeOut(t, t);
        break;
      case KeyerNote::Kind::Failed:
        if (hooks_.say) hooks_.say("QUAVEL_PTT: " + note.text);
        break;
    }
  }
}

void KeyingSink::TimeOut(DeviceTime at, DeviceTime now) {
  // Every earlier time given to the output was before `at`.
  at = std::min(at, now);
  KeyingSpan& span = spans_.back();
  span.release = at;
  span.timedOut = true;
  keyed_ = false;
  releaseAt_.reset();
  keyer_.Release(0);
  if (sounding_) {
    silenced_ = true;
    inner_->ToneAt(at, iface::kNoTone);
  }
  if (hooks_.say)
    hooks_.say("QUAVEL_PTT: keyed for longer than " + std::to_string(settings_.limit.Nanoseconds() / 1'000'000'000) +
               " s (QUAVEL_PTT_LIMIT_S): released, the tone is stopped");
  if (hooks_.timedOut) hooks_.timedOut();
}

void KeyingSink::ReleaseAtEnd(DeviceTime t) {
  if (ended_) return;
  ended_ = true;
  if (!keyed_) {
    if (!spans_.empty()) TakeNotes(t, 0);
    return;
  }
  if (releaseAt_) {
    // The tail runs out in wall time (the keyer releases then): wait for it.
    const WallDuration wait = std::clamp(releaseWall_ - wall_.Now(), WallDuration::zero(), kEndReleaseWait);
    if (wait > WallDuration::zero()) wall_.Sleep(wait);
    spans_.back().release = *releaseAt_;
  } else {
    spans_.back().release = t;  // a tone sounds at the end: released at once
  }
  keyed_ = false;
  releaseAt_.reset();
  keyer_.Release(0);
  TakeNotes(t, kEndNotesWaitMs);
}

void KeyingSink::Finish(DeviceTime t) {
  Check(t);
  try {
    inner_->Finish(t);
  } catch (...) {
    ReleaseAtEnd(t);
    throw;
  }
  ReleaseAtEnd(t);
}

}  // namespace quavel
