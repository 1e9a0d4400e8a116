// One picture's reception and measurements; see segment_receiver.h.
#include "app/monitor/segment_receiver.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "app/common/headless_station.h"
#include "engine/mode_table.h"
#include "platform/device/audio_backends.h"
#include "platform/device/tape.h"
#include "platform/dsp/discriminator.h"

namespace quavel::monitor {

namespace {

// The converter over the segment, ended where the input has ended.
class SegmentSource final : public ConverterSource {
 public:
  SegmentSource(StreamBuffer& stream, std::int64_t cut)
      : window_(stream, cut), discriminator_(stream.SampleRate()), stream_(stream), cut_(cut) {}
  std::uint8_t ValueAt(DeviceTime t) override { return discriminator_.ValueAt(t, window_); }
  bool Ended(DeviceTime t) const override { return stream_.EndedAt(cut_ + SampleIndexAt(t, stream_.SampleRate())); }
  double TuningHz() const override { return discriminator_.Tuning().CorrectionHz(); }

 private:
  SegmentWindow window_;
  Discriminator discriminator_;
  StreamBuffer& stream_;
  std::int64_t cut_;
};

// A pulse's spectrum is read from at most this many samples (its middle).
constexpr std::int64_t kMostPulseSamples = 1024;

struct PulseSpectrum {
  double tonePower = 0;     // of the sync tone
  double noiseDensity = 0;  // per Hz, beside it in the audio band
};

// The 4-term Blackman-Harris window (its side lobes lie 92 dB down, so the
// tone does not leak into the noise) over `count` samples, kept while the
// pulses keep their length.
struct PulseWindow {
  int count = 0;
  std::vector<double> w;
  double squares = 0;
};

const PulseWindow& WindowOf(int count, PulseWindow& kept) {
  if (kept.count == count) return kept;
  constexpr double kPi = 3.14159265358979323846;
  kept.count = count;
  kept.w.resize(static_cast<std::size_t>(count));
  kept.squares = 0;
  for (int n = 0; n < count; ++n) {
    const double phase = 2 * kPi * n / (count - 1);
    const double w =
        0.35875 - 0.48829 * std::cos(phase) + 0.14128 * std::cos(2 * phase) - 0.01168 * std::cos(3 * phase);
    kept.w[static_cast<std::size_t>(n)] = w;
    kept.squares += w * w;
  }
  return kept;
}

// One-sided powers of bins first..last-1 of `windowed` into `bins` (the
// powers of all bins add up to the power of the samples). Four bins share a
// pass over the samples, each turned by its own step, so their sums are
// worked out side by side.
void BinPowers(const std::vector<double>& windowed, double windowSquares, int first, int last,
               std::vector<double>& bins) {
  constexpr double kPi = 3.14159265358979323846;
  constexpr int kAtOnce = 4;
  const int count = static_cast<int>(windowed.size());
  for (int k0 = first; k0 < last; k0 += kAtOnce) {
    const int lanes = std::min(kAtOnce, last - k0);
    std::array<double, kAtOnce> c{}, s{}, re{}, im{}, zr{}, zi{};  // z = e^(i step n), turned a step a sample
    for (int j = 0; j < lanes; ++j) {
      const double step = -2 * kPi * (k0 + j) / count;
      c[static_cast<std::size_t>(j)] = std::cos(step);
      s[static_cast<std::size_t>(j)] = std::sin(step);
      zr[static_cast<std::size_t>(j)] = 1;
    }
    for (int n = 0; n < count; ++n) {
      const double x = windowed[static_cast<std::size_t>(n)];
      for (std::size_t j = 0; j < kAtOnce; ++j) {
        re[j] += x * zr[j];
        im[j] += x * zi[j];
        const double turned = zr[j] * c[j] - zi[j] * s[j];
        zi[j] = zr[j] * s[j] + zi[j] * c[j];
        zr[j] = turned;
      }
    }
    for (int j = 0; j < lanes; ++j) {
      const auto u = static_cast<std::size_t>(j);
      bins[static_cast<std::size_t>(k0 + j)] = 2 * (re[u] * re[u] + im[u] * im[u]) / (count * windowSquares);
    }
  }
}

// The tone (`toneHz`: the sync's 1200 Hz, or a header's leader) and the noise
// of one sync pulse's `count` samples, from their spectrum under the window
// above: the tone is the power of the bins within its main lobe around the
// strongest bin near the tone, less the noise under it; the noise density is
// the mean power a hertz of the bins of kSnrNoiseFromHz..kSnrNoiseToHz
// outside that lobe. Only the bins these read are worked out. nullopt when
// the pulse is too short to leave noise bins beside the lobe.
std::optional<PulseSpectrum> PulseLevel(const float* x, int count, int rateHz, double toneHz, PulseWindow& kept) {
  constexpr double kSearchHz = 150;
  constexpr int kLobeBins = 5;  // the window's main lobe is 4 bins each side
  const double binHz = static_cast<double>(rateHz) / count;
  const PulseWindow& window = WindowOf(count, kept);
  std::vector<double> windowed(static_cast<std::size_t>(count));
  for (int n = 0; n < count; ++n)
    windowed[static_cast<std::size_t>(n)] = window.w[static_cast<std::size_t>(n)] * x[n];
  const int lastBin = std::min(static_cast<int>(kSnrNoiseToHz / binHz), count / 2 - 1);
  const int searchFrom = static_cast<int>((toneHz - kSearchHz) / binHz);
  const int noiseFrom = static_cast<int>(std::ceil(kSnrNoiseFromHz / binHz));
  std::vector<double> bins(static_cast<std::size_t>(lastBin + 1 + kLobeBins), 0.0);
  const int firstBin = std::max(1, std::min(noiseFrom, searchFrom - kLobeBins));
  BinPowers(windowed, window.squares, firstBin, std::min(static_cast<int>(bins.size()), count / 2), bins);
  int peak = static_cast<int>(std::lround(toneHz / binHz));
  for (int k = searchFrom; k <= static_cast<int>((toneHz + kSearchHz) / binHz); ++k)
    if (k > 0 && k < static_cast<int>(bins.size()) &&
        bins[static_cast<std::size_t>(k)] > bins[static_cast<std::size_t>(peak)])
      peak = k;
  double noise = 0, tone = 0;
  int noiseBins = 0, toneBins = 0;
  for (int k = noiseFrom; k <= lastBin; ++k) {
    if (std::abs(k - peak) <= kLobeBins) continue;
    noise += bins[static_cast<std::size_t>(k)];
    ++noiseBins;
  }
  for (int k = std::max(1, peak - kLobeBins); k <= peak + kLobeBins && k < static_cast<int>(bins.size()); ++k) {
    tone += bins[static_cast<std::size_t>(k)];
    ++toneBins;
  }
  if (noiseBins == 0) return std::nullopt;
  const double density = noise / noiseBins / binHz;
  return PulseSpectrum{std::max(0.0, tone - density * binHz * toneBins), density};
}

bool IsFax(std::uint8_t engineMode) {
  const auto found = FindEngineMode(engineMode);
  return found && found->row && found->row->family == ModeFamily::Fax;
}

}  // namespace

Reception ReceiveSegment(StreamBuffer& stream, std::int64_t cut, std::uint8_t engineMode, int clockPpm,
                         const std::atomic<bool>& stop, double limitSeconds) {
  Reception result;
  result.clockPpm = clockPpm;
  // The segment is played as the operator program plays a recording: a tape
  // that starts when the routine first listens, on the next instant at which
  // the sample and clock grids are in phase.
  auto tape = std::make_unique<TapeSource>(std::make_unique<SegmentSource>(stream, cut), DeviceTime(), std::nullopt,
                                           CommonPhaseNs(stream.SampleRate()));
  const TapeSource& playing = *tape;
  QuitRule quit;
  quit.atInputEnd = true;
  quit.after = DeviceTime::Seconds(limitSeconds) + TapeLead(stream.SampleRate());
  quit.stop = &stop;
  HeadlessStation station(std::move(tape), MakeNoOutput(), quit);
  InterfaceDevice& device = station.device;
  device.SetClockPpm(clockPpm);
  if (IsFax(engineMode)) PrepareFaxScreen(station);
  else PrepareSstvScreen(station);
  station.Run(engineMode);
  result.partial = station.keyboard.QuitGiven();
  const DeviceTime origin = playing.Origin().value_or(DeviceTime());
  result.endSample = cut + std::max<std::int64_t>(0, SampleIndexAt(device.Now() - origin, stream.SampleRate()));
  result.banks = std::move(station.heldBanks);
  result.tuningHz = device.TuningHz();
  return result;
}

DeviceTime TapeLead(int rateHz) {
  const std::int64_t alignment = CommonPhaseNs(rateHz);
  return DeviceTime(alignment > 1 ? alignment : 0);
}

SyncScan ScanSyncs(StreamBuffer& stream, std::int64_t cut, std::int64_t end, double syncSeconds) {
  constexpr double kStepS = 128e-6;
  constexpr double kSyncBelowHz = 1350;  // between sync (1200) and black (1500)
  SyncScan scan;
  const int rate = stream.SampleRate();
  SegmentWindow window(stream, cut);
  Discriminator discriminator(rate);
  const double lengthS = static_cast<double>(end - cut) / rate;
  double runStart = -1, lastInS = 0, lastInHz = 0;
  std::vector<std::pair<double, double>> runs;  // sync pulses, seconds from the cut
  for (double t = 0; t < lengthS; t += kStepS) {
    const DiscriminatorReading r = discriminator.ReadingAt(DeviceTime::Seconds(t), window);
    const bool inSync = r.amplitude >= kSilenceAmplitude && r.frequencyHz < kSyncBelowHz;
    if (inSync) {
      if (runStart < 0) runStart = t;
      lastInS = t;
      lastInHz = r.frequencyHz;
      continue;
    }
    if (runStart >= 0) {
      const double length = lastInS - runStart + kStepS;
      if (length >= 0.5 * syncSeconds && length <= 2.0 * syncSeconds) {
        // Where the frequency crossed the threshold, between the two readings.
        const double span = r.frequencyHz - lastInHz;
        const double fraction = span > 0 ? std::clamp((kSyncBelowHz - lastInHz) / span, 0.0, 1.0) : 0.5;
        scan.syncEnds.push_back(lastInS + fraction * kStepS);
        runs.emplace_back(runStart, lastInS);
      }
      runStart = -1;
    }
  }
  MeasurePulses(stream, cut, runs, scan);
  return scan;
}

void MeasurePulses(StreamBuffer& stream, std::int64_t cut, const std::vector<std::pair<double, double>>& runs,
                   SyncScan& scan, double toneHz) {
  constexpr double kEdgeS = 1e-3;  // left out of the level measurement at each end
  const int rate = stream.SampleRate();
  // The level inside the sync pulses: a steady 1200 Hz tone plus noise.
  PulseWindow window;
  for (const auto& [from, to] : runs) {
    const auto first = cut + static_cast<std::int64_t>((from + kEdgeS) * rate);
    const auto last = cut + static_cast<std::int64_t>((to - kEdgeS) * rate);
    if (last - first < 16) continue;
    const auto count = static_cast<int>(std::min<std::int64_t>(last - first, kMostPulseSamples));
    const auto middle = first + (last - first - count) / 2;
    if (const auto level = PulseLevel(stream.Samples(middle, count), count, rate, toneHz, window)) {
      scan.tonePower += level->tonePower;
      scan.noiseDensity += level->noiseDensity;
      ++scan.pulses;
    }
  }
}

// Makes a robust first guess of offset and period, then refits four times. Each pass picks its
// syncs afresh from the full list, so one dropped under a poor early line can come back.
ClockFit FitClock(const std::vector<double>& syncEnds, double lineSeconds) {
  constexpr double kKeepWithinS = 1.5e-3;
  constexpr int kFewestPulses = 10;
  ClockFit fit;
  if (syncEnds.size() < kFewestPulses || lineSeconds <= 0) return fit;
  // Start from the median spacing of neighbouring syncs (the nominal period
  // when none is near it), through the median offset.
  double a = syncEnds.front(), b = lineSeconds;
  {
    std::vector<double> spacings;
    for (std::size_t i = 1; i < syncEnds.size(); ++i) {
      const double d = syncEnds[i] - syncEnds[i - 1];
      // A missed line leaves a gap of about two periods and a false pulse a short one; neither may
      // pull the median.
      if (d > 0.9 * lineSeconds && d < 1.1 * lineSeconds) spacings.push_back(d);
    }
    if (spacings.size() >= kFewestPulses) {
      std::nth_element(spacings.begin(), spacings.begin() + static_cast<long>(spacings.size() / 2), spacings.end());
      b = spacings[spacings.size() / 2];
    }
    std::vector<double> offsets;
    // The remainder folds each time to its distance from the nearest line. With a period of 0.5 s
    // and a first sync at 1.0 s, a sync at 2.01 s gives 0.01 s. The median then corrects a first
    // sync that is itself off.
    for (double t : syncEnds) offsets.push_back(std::remainder(t - syncEnds.front(), b));
    std::nth_element(offsets.begin(), offsets.begin() + static_cast<long>(offsets.size() / 2), offsets.end());
    a = syncEnds.front() + offsets[offsets.size() / 2];
  }
  for (int pass = 0; pass < 4; ++pass) {
    double sn = 0, st = 0, snn = 0, snt = 0;
    int count = 0;
    std::vector<std::pair<double, double>> kept;
    for (double t : syncEnds) {
      // Line numbers come from the times, not from list positions, so missing lines leave gaps
      // without shifting later ones.
      const double n = std::round((t - a) / b);
      if (std::abs(t - (a + n * b)) > kKeepWithinS) continue;
      kept.emplace_back(n, t);
      sn += n;
      st += t;
      snn += n * n;
      snt += n * t;
      ++count;
    }
    const double det = count * snn - sn * sn;
    // The determinant is zero when the kept syncs all share one line number, which leaves no slope
    // to fit.
    if (count < kFewestPulses || det <= 0) return ClockFit{};
    b = (count * snt - sn * st) / det;
    a = (st - b * sn) / count;
    double squares = 0;
    for (const auto& [n, t] : kept) squares += (t - a - n * b) * (t - a - n * b);
    fit.pulses = count;
    fit.residualMs = std::sqrt(squares / count) * 1e3;
  }
  fit.valid = b > 0;
  // A shorter period means a faster sender: 0.5 s nominal and 0.49995 s measured give about +100
  // ppm.
  fit.ppm = fit.valid ? (lineSeconds / b - 1.0) * 1e6 : 0;
  return fit;
}

double SnrDb(const SyncScan& scan) {
  constexpr double kCeilingDb = 60;
  if (scan.pulses == 0 || scan.tonePower <= 0) return -kCeilingDb;
  const double noiseInBand = scan.noiseDensity * kSnrBandHz;
  if (noiseInBand <= scan.tonePower * std::pow(10.0, -kCeilingDb / 10)) return kCeilingDb;
  return std::clamp(10 * std::log10(scan.tonePower / noiseInBand), -kCeilingDb, kCeilingDb);
}

}  // namespace quavel::monitor
