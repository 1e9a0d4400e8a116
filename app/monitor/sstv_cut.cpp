// The SSTV receive's cut; see sstv_cut.h.
#include "app/monitor/sstv_cut.h"

#include <array>
#include <cmath>

#include "platform/device/tape.h"
#include "platform/dsp/discriminator.h"
#include "platform/dsp/floor_div.h"

namespace quavel::monitor {

namespace {

// The stretch the cut may take, in seconds from the leader's start (or back
// from the start bit's, without one). The guards keep it off the edges the
// detector places to within a few ms; the far ends stay inside the 300 ms
// leader, and inside a lead-in of silence.
constexpr double kLeaderFromS = 0.005, kLeaderToS = 0.250;
constexpr double kBeforeStartBitFromS = 0.200, kBeforeStartBitToS = 0.005;

// The header's large steps, seconds from the leader's start: 1900 Hz to the
// 1200 Hz break, back to 1900, and to the start bit.
struct Step {
  double atS;
  bool down;
};
constexpr std::array<Step, 3> kSteps{{{0.300, true}, {0.310, false}, {0.610, true}}};
constexpr double kStepHz = (1200.0 + 1900.0) / 2;
constexpr double kSearchS = 0.006;     // either side of where the detector puts a step
constexpr double kStepsAgreeS = 4e-4;  // the steps' starts agree this closely

// Where the filtered frequency crosses kStepHz in the wanted direction within
// [fromS, toS) of `window`, in seconds; readings every sample, the crossing
// placed between two by their values (the readings carry no filter delay).
std::optional<double> Crossing(SegmentWindow& window, double fromS, double toS, bool down) {
  Discriminator discriminator(window.SampleRate());
  const double step = 1.0 / window.SampleRate();
  double lastT = -1, lastHz = 0;
  for (double t = fromS; t < toS; t += step) {
    const DiscriminatorReading r = discriminator.ReadingAt(DeviceTime::Seconds(t), window);
    if (r.amplitude < kSilenceAmplitude) {
      lastT = -1;
      continue;
    }
    const bool crossed = down ? lastHz >= kStepHz && r.frequencyHz < kStepHz : lastHz <= kStepHz && r.frequencyHz > kStepHz;
    if (lastT >= 0 && crossed) return lastT + step * (kStepHz - lastHz) / (r.frequencyHz - lastHz);
    lastT = t;
    lastHz = r.frequencyHz;
  }
  return std::nullopt;
}

}  // namespace

std::optional<double> TimedLeaderStart(StreamBuffer& stream, const HeardHeader& header) {
  if (!header.leader) return std::nullopt;
  const int rate = stream.SampleRate();
  const std::int64_t origin = header.start;  // the window's sample 0
  SegmentWindow window(stream, origin);
  double sum = 0, lowest = 1e9, highest = -1e9;
  for (const Step& s : kSteps) {
    const auto at = Crossing(window, std::max(0.0, s.atS - kSearchS), s.atS + kSearchS, s.down);
    if (!at) return std::nullopt;
    const double start = *at - s.atS;
    sum += start;
    lowest = std::min(lowest, start);
    highest = std::max(highest, start);
  }
  if (highest - lowest > kStepsAgreeS) return std::nullopt;
  return static_cast<double>(origin) + sum / kSteps.size() * rate;
}

std::int64_t SstvCut(const HeardHeader& header, int rateHz, std::optional<double> leaderStart) {
  const auto samples = [rateHz](double s) { return static_cast<std::int64_t>(std::lround(s * rateHz)); };
  if (leaderStart) {
    // The whole number of clock periods within the stretch that comes nearest
    // a whole number of samples (64 ms at 8000 and 48000 Hz, exactly).
    const double period = kClockPeriodS * rateHz;
    const auto off = [period](int n) { return std::abs(n * period - std::round(n * period)); };
    int best = static_cast<int>(std::ceil(kLeaderFromS / kClockPeriodS));
    for (int n = best; n * kClockPeriodS <= kLeaderToS; ++n)
      if (off(n) < off(best)) best = n;
    return std::llround(*leaderStart + best * period);
  }
  // With a leader the cut goes early in it; without, close to the start bit.
  const std::int64_t from = header.leader ? header.start + samples(kLeaderFromS)
                                          : header.startBitStart - samples(kBeforeStartBitFromS);
  const std::int64_t to = header.leader ? header.start + samples(kLeaderToS)
                                        : header.startBitStart - samples(kBeforeStartBitToS);
  const std::int64_t preferred = header.leader ? from : to;
  const std::int64_t phaseNs = CommonPhaseNs(rateHz);
  if (phaseNs <= 1) return preferred;
  const std::int64_t phase = phaseNs * rateHz / 1'000'000'000;  // a whole number of samples
  const std::int64_t onPhase = header.leader ? -FloorDiv(-from, phase) * phase : FloorDiv(to, phase) * phase;
  return onPhase >= from && onPhase <= to ? onPhase : preferred;
}

}  // namespace quavel::monitor
