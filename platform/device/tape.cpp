// The recording as a tape; see tape.h.
#include "platform/device/tape.h"

#include <algorithm>
#include <cstdio>
#include <numeric>

#include "platform/device/audio_backends.h"

namespace quavel {

TapeSource::TapeSource(std::unique_ptr<ConverterSource> recording, DeviceTime start, std::optional<DeviceTime> length,
                       std::int64_t alignmentNs)
    : recording_(std::move(recording)),
      start_(start),
      length_(length),
      alignmentNs_(std::max<std::int64_t>(alignmentNs, 1)) {}

void TapeSource::Listen(DeviceTime t) {
  if (origin_) return;
  const std::int64_t ns = (t - start_).Nanoseconds();
  // The first multiple of the alignment at or after ns (ns may be negative).
  const std::int64_t periods = ns >= 0 ? (ns + alignmentNs_ - 1) / alignmentNs_ : -((-ns) / alignmentNs_);
  origin_ = DeviceTime{periods * alignmentNs_};
}

std::int64_t CommonPhaseNs(int rateHz) {
  if (rateHz <= 0) return 1;
  // The sample period 10^9/rate ns reduced to a/b; the least common multiple
  // of a/b and the clock period c is lcm(a, c).
  const std::int64_t a = 1'000'000'000 / std::gcd<std::int64_t>(1'000'000'000, rateHz);
  const std::int64_t common = std::lcm(a, kClockPeriod.Nanoseconds());
  return common > 1'000'000'000 ? 1 : common;
}

std::uint8_t TapeSource::ValueAt(DeviceTime t) {
  Listen(t);
  return recording_->ValueAt(Position(t));
}

bool TapeSource::Ended(DeviceTime t) const { return recording_->Ended(Position(t)); }

std::unique_ptr<TapeSource> OpenTape(const std::string& path, double startSeconds) {
  // One open only: a FIFO or a pipe (QUAVEL_RX=<(...)) gives its bytes once.
  RecordingFacts facts;
  auto recording = OpenRecording(path, &facts);  // throws with the reason when it cannot be read
  std::optional<DeviceTime> length;
  if (facts.rateHz > 0 && facts.frames >= 0)
    length = DeviceTime{static_cast<std::int64_t>(static_cast<double>(facts.frames) * 1e9 / facts.rateHz)};
  return std::make_unique<TapeSource>(std::move(recording), DeviceTime::Seconds(startSeconds), length,
                                      CommonPhaseNs(facts.rateHz));
}

std::string MinutesSeconds(DeviceTime t) {
  const std::int64_t seconds = t.Nanoseconds() < 0 ? 0 : t.Nanoseconds() / 1'000'000'000;
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60),
                static_cast<long long>(seconds % 60));
  return text;
}

}  // namespace quavel
