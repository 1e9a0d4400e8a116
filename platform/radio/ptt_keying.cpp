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
// How long the keyer may take to answer a release before it counts as not
// done, and how often the end (and a signal) asks again.
constexpr int kUnkeyAnswerMs = 1000;
constexpr int kUnkeyTries = 3;
// How long a key-down waits for the keyer to say whether the rig keyed (its
// read-back retries, a reconnection to the rig).
constexpr int kKeyAnswerMs = 1000;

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
      releaseUnanswered_ = false;
      releaseAnswered_ = false;
      keyer_.Key();
    } else {
      keyed_ = true;
      keyRefused_ = false;
      releaseAnswered_ = false;
      keyAnswered_ = false;
      notKeyed_ = false;  // what came before was about an earlier key-down
      spans_.push_back(KeyingSpan{t, std::nullopt, false});
      if (!signals_) signals_.emplace();
      keyer_.Key();
      AwaitKeyed(t);
    }
  } else if (!sounds && sounding_ && keyed_ && !releaseAt_) {
    // The last tone is played `lag` after it was written (a live playback's queue).
    DeviceTime lag{};
    if (playback_) {
      if (const auto playing = playback_->PlaybackPosition(); playing && *playing < t) lag = t - *playing;
    }
    releaseAt_ = t + lag + settings_.tail;
    SendRelease(Milliseconds(lag + settings_.tail));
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

void KeyingSink::Check(DeviceTime t, bool mayEnd) {
  if (mayEnd && signals_ && signals_->Taken() != 0) StopBySignal(t);
  // Due in the device's time (the audio's); the keyer may have released
  // before by its wall clock when the device's time stood still.
  if (keyed_ && releaseAt_ && t >= *releaseAt_) {
    spans_.back().release = *releaseAt_;
    keyed_ = false;
    releaseAt_.reset();
    signals_.reset();
    SendRelease(0);
  }
  if (keyed_ && t - spans_.back().keyDown >= settings_.limit) TimeOut(spans_.back().keyDown + settings_.limit, t);
  if (t - notesCheckedAt_ >= kNotesInterval || t < notesCheckedAt_) {
    TakeNotes(t, 0);
    CheckUnanswered();
  }
  if (mayEnd && keyed_ && notKeyed_) StopUnkeyed(t);
}

int KeyingSink::TakeNotes(DeviceTime t, int waitMs) {
  notesCheckedAt_ = t;
  const std::vector<KeyerNote> notes = keyer_.TakeNotes(waitMs);
  for (const KeyerNote& note : notes) Note(note, t);
  return static_cast<int>(notes.size());
}

void KeyingSink::Note(const KeyerNote& note, DeviceTime t) {
  const auto say = [this](const std::string& line) {
    if (hooks_.say) hooks_.say("QUAVEL_PTT: " + line);
  };
  switch (note.kind) {
    case KeyerNote::Kind::Keyed:
      keyAnswered_ = true;
      if (note.readback == PttReadback::NotKeyed) {
        notKeyed_ = true;
        say(what_ + " reports it is not keyed");
      } else if (hooks_.keyedState) {
        hooks_.keyedState(true);
      }
      break;
    case KeyerNote::Kind::Released:
      releaseUnanswered_ = false;
      releaseAnswered_ = true;
      if (hooks_.keyedState) hooks_.keyedState(false);
      if (note.readback == PttReadback::Keyed) say(what_ + " reports it is still keyed after the release");
      break;
    case KeyerNote::Kind::TimedOut:
      releaseUnanswered_ = false;
      releaseAnswered_ = true;
      // The keyer's own wall-clock time-out, behind the device's.
      if (keyed_ && !ended_) TimeOut(t, t, true);
      break;
    case KeyerNote::Kind::Failed:
      if (note.text.starts_with("cannot unkey")) unkeyReported_ = true;
      if (note.text.starts_with("cannot key")) {
        keyRefused_ = true;  // the rig was never keyed: nothing to confirm
        releaseUnanswered_ = false;
        keyAnswered_ = true;
        notKeyed_ = true;
      }
      say(note.text);
      break;
    case KeyerNote::Kind::Told:
      say(note.text);
      break;
    case KeyerNote::Kind::Gone:
      // The program has tried to unkey the rig itself; nothing answers now.
      failed_ = true;
      keyRefused_ = true;  // nothing answers a release now
      releaseUnanswered_ = note.readback != PttReadback::NotKeyed;
      unkeyReported_ = true;
      say(note.text);
      break;
  }
}

void KeyingSink::SendRelease(std::int64_t afterMs) {
  keyer_.Release(afterMs);
  // A rig that was never keyed, or one released already (the keyer's wall
  // clock ran first), has nothing more to confirm.
  if (keyRefused_ || releaseAnswered_) return;
  releaseUnanswered_ = true;
  unkeyReported_ = false;
  releaseDue_ = wall_.Now() + std::chrono::milliseconds(afterMs + kUnkeyAnswerMs);
}

void KeyingSink::SayNoAnswer() {
  unkeyReported_ = true;
  if (hooks_.say) hooks_.say("QUAVEL_PTT: cannot unkey " + what_ + " (no answer)");
}

void KeyingSink::CheckUnanswered() {
  if (!releaseUnanswered_ || unkeyReported_ || wall_.Now() < releaseDue_) return;
  SayNoAnswer();
  keyer_.ForceOff();
}

bool KeyingSink::AwaitRelease(DeviceTime t, int tries) {
  for (int attempt = 0; releaseUnanswered_ && attempt < tries; ++attempt) {
    if (attempt > 0) keyer_.ForceOff();
    const WallTime deadline = wall_.Now() + std::chrono::milliseconds(kUnkeyAnswerMs);
    while (releaseUnanswered_) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - wall_.Now()).count();
      if (left <= 0 || TakeNotes(t, static_cast<int>(left)) == 0) break;
    }
    if (releaseUnanswered_ && !unkeyReported_) SayNoAnswer();
  }
  return !releaseUnanswered_;
}

void KeyingSink::Cut(DeviceTime at, bool timedOut, bool sendRelease) {
  KeyingSpan& span = spans_.back();
  span.release = at;
  span.timedOut = timedOut;
  keyed_ = false;
  releaseAt_.reset();
  signals_.reset();
  if (sendRelease) SendRelease(0);
  if (sounding_) {
    silenced_ = true;
    inner_->ToneAt(at, iface::kNoTone);
  }
}

void KeyingSink::TimeOut(DeviceTime at, DeviceTime now, bool keyerReleased) {
  // Every earlier time given to the output was before `at`.
  Cut(std::min(at, now), true, !keyerReleased);
  const bool released = AwaitRelease(now, 1);
  if (hooks_.say)
    hooks_.say("QUAVEL_PTT: keyed for longer than " + std::to_string(settings_.limit.Nanoseconds() / 1'000'000'000) +
               " s (QUAVEL_PTT_LIMIT_S): " + (released ? "released, the tone is stopped" : "the tone is stopped"));
  if (hooks_.stopped) hooks_.stopped();
}

void KeyingSink::AwaitKeyed(DeviceTime t) {
  const WallTime deadline = wall_.Now() + std::chrono::milliseconds(kKeyAnswerMs);
  while (!keyAnswered_) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - wall_.Now()).count();
    if (left <= 0 || TakeNotes(t, static_cast<int>(left)) == 0) break;
  }
  if (notKeyed_) StopUnkeyed(t);
}

void KeyingSink::StopUnkeyed(DeviceTime t) {
  notKeyed_ = false;
  Cut(t, false, true);
  silenced_ = true;  // also when the stop comes before the first tone
  if (hooks_.stopped) hooks_.stopped();
}

void KeyingSink::StopBySignal(DeviceTime t) {
  const int signal = signals_->Taken();
  const bool hadHandler = signals_->HadHandler(signal);
  if (keyed_) Cut(t, false, true);
  signals_.reset();
  AwaitRelease(t, kUnkeyTries);
  if (hooks_.signalled) hooks_.signalled(signal, hadHandler);
}

void KeyingSink::ReleaseAtEnd(DeviceTime t) {
  if (ended_) return;
  ended_ = true;
  signals_.reset();
  if (!keyed_) {
    if (!spans_.empty()) TakeNotes(t, 0);
  } else {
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
    SendRelease(0);
    TakeNotes(t, kEndNotesWaitMs);
  }
  if (!AwaitRelease(t, kUnkeyTries)) failed_ = true;
}

void KeyingSink::Finish(DeviceTime t) {
  Check(t, false);
  try {
    inner_->Finish(t);
  } catch (...) {
    ReleaseAtEnd(t);
    throw;
  }
  ReleaseAtEnd(t);
}

}  // namespace quavel
