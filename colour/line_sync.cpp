#include "colour/line_sync.h"

#include <algorithm>
#include <cmath>

#include "platform/dsp/converter_constants.h"

namespace quavel::colour {
namespace {

constexpr double kHalfWayHz = (kSyncHz + kBlackHz) / 2;
constexpr double kPlaceSpanS = 0.3e-3;      // the track's reading span when placing an end
constexpr double kPlaceBeforeS = 1.5e-3;    // how far before the gate's end a crossing is looked for
constexpr double kPlaceAfterS = 0.6e-3;     // and after it
constexpr double kAfterFromS = 0.1e-3;    // where the level after a pulse is measured
constexpr double kAfterToS = 0.35e-3;
constexpr double kPlaceClipHz = 300;       // a reading's weight when matching a pulse, at most
constexpr double kFitToleranceS = 0.6e-3;   // an end this far off the line does not count
constexpr double kOwnS = 2.5e-3;          // a line's own pulse end this near the fit moves its line
constexpr double kSteadyS = 0.2e-3;       // nearer than this it is taken as the fit's
constexpr double kMostSlant = 2e-3;         // of the line period: the sender's clock at most 2000 ppm off
constexpr int kLeastEndsForSlope = 8;
constexpr double kShortestPulse = 0.5;  // of the mode's sync: a shorter run is no line sync
constexpr double kAroundS = 12e-3;      // readings this far either side of an expected pulse
constexpr double kOnCombS = 2e-3;       // an end this near the comb moves it
constexpr double kLostLines = 4;        // lines without a fitting end: read everywhere

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  const auto mid = v.begin() + static_cast<long>(v.size() / 2);
  std::nth_element(v.begin(), mid, v.end());
  return *mid;
}

struct Point {
  double k, r;  // line number from the start, the end's distance from its nominal place
};

// Least squares r = a + b k over the points within tolerance of (a, b).
bool Refit(const std::vector<Point>& points, double& a, double& b, int& used, bool slope) {
  double n = 0, sk = 0, sr = 0, skk = 0, skr = 0;
  for (const Point& p : points) {
    if (std::abs(p.r - (a + b * p.k)) > kFitToleranceS) continue;
    n += 1, sk += p.k, sr += p.r, skk += p.k * p.k, skr += p.k * p.r;
  }
  used = static_cast<int>(n);
  if (n < 1) return false;
  const double det = n * skk - sk * sk;
  if (slope && n >= kLeastEndsForSlope && det > 0) {
    b = (n * skr - sk * sr) / det;
    a = (sr - b * sk) / n;
  } else {
    a = (sr - b * sk) / n;
  }
  return true;
}

}  // namespace

SyncReader::SyncReader(int sampleRateHz, double fromS, const SyncComb& comb)
    : converter_(sampleRateHz),
      comb_(comb),
      anchorS_(comb.firstEndS),
      next_(DeviceTime::Seconds(std::max(0.0, fromS))) {}

DeviceTime SyncReader::NextAround(DeviceTime t) const {
  const double s = t.Seconds();
  if (s - anchorS_ > kLostLines * comb_.lineS) return t;
  const double n = std::floor((s - anchorS_ + comb_.pulseS + kAroundS) / comb_.lineS);
  const double end = anchorS_ + n * comb_.lineS;
  if (s <= end + kAroundS) return t;  // inside the window around the n-th pulse
  const double nextFrom = end + comb_.lineS - comb_.pulseS - kAroundS;
  const std::int64_t periods = (DeviceTime::Seconds(nextFrom) - t).Nanoseconds() / kClockPeriod.Nanoseconds() + 1;
  return t + DeviceTime(periods * kClockPeriod.Nanoseconds());
}

void SyncReader::Note(double endS) {
  ends_.push_back({endS});
  const double off = endS - anchorS_ - std::round((endS - anchorS_) / comb_.lineS) * comb_.lineS;
  if (std::abs(off) <= kOnCombS || endS - anchorS_ > kLostLines * comb_.lineS) anchorS_ = endS;
}

void SyncReader::ReadUpTo(double toS, SampleWindow& audio) {
  const DeviceTime until = DeviceTime::Seconds(toS);
  const std::int64_t shortestNs = NanosecondsOf(kShortestPulse * comb_.pulseS);
  while (next_ < until) {
    const DeviceTime around = NextAround(next_);
    if (around != next_) {
      runStartNs_ = -1;  // a run is only timed inside one window
      next_ = around;
      continue;
    }
    const std::int64_t now = next_.Nanoseconds();
    if (converter_.ValueAt(next_, audio) < kSyncLimit) {
      if (runStartNs_ < 0) runStartNs_ = now;
      lastLowNs_ = now;
    } else {
      if (runStartNs_ >= 0 && lastLowNs_ - runStartNs_ + kClockPeriod.Nanoseconds() >= shortestNs)
        Note(static_cast<double>(now) * 1e-9);
      runStartNs_ = -1;
    }
    next_ += kClockPeriod;
  }
}

namespace {

// The crossing of `levelHz` upwards nearest `guess`, within the search span
// around the gate's end; `fallback` when there is none.
double Crossing(const AnalyticTrack& track, double gateEndS, double levelHz, double guess, double fallback) {
  const double step = 1 / track.RateHz();
  double best = fallback, bestDistance = 1e9;
  double before = track.MeanHz(gateEndS - kPlaceBeforeS - kPlaceSpanS / 2, gateEndS - kPlaceBeforeS + kPlaceSpanS / 2);
  for (double t = gateEndS - kPlaceBeforeS + step; t <= gateEndS + kPlaceAfterS; t += step) {
    const double now = track.MeanHz(t - kPlaceSpanS / 2, t + kPlaceSpanS / 2);
    if (before < levelHz && now >= levelHz) {
      const double crossing = t - step + step * (levelHz - before) / (now - before);
      if (std::abs(crossing - guess) < bestDistance) bestDistance = std::abs(crossing - guess), best = crossing;
    }
    before = now;
  }
  return best;
}

}  // namespace

double PlaceEnd(const AnalyticTrack& track, double gateEndS, double afterHz) {
  const double gate = gateEndS - kClockPeriodS / 2;
  const double rough = Crossing(track, gateEndS, kHalfWayHz, gate, gate);
  // After the pulse a scan (no porch): the level it starts at, measured.
  if (afterHz <= 0) afterHz = track.MeanHz(rough + kAfterFromS, rough + kAfterToS);
  const double level = (kSyncHz + std::clamp(afterHz, kBlackHz, kWhiteHz)) / 2;
  return level == kHalfWayHz ? rough : Crossing(track, gateEndS, level, rough, rough);
}

double PlacePulse(const AnalyticTrack& track, double gateEndS, const PulseShape& shape) {
  // The frequency on a grid of track steps from a pulse's length before the
  // earliest end looked at to the tone's length after the latest.
  const double step = 1 / track.RateHz();
  const int pulse = std::max(1, static_cast<int>(std::lround(shape.pulseS / step)));
  const int after = shape.afterHz > 0 ? static_cast<int>(std::lround(shape.afterS / step)) : 0;
  const double first = gateEndS - kPlaceBeforeS;
  const int ends = static_cast<int>((kPlaceBeforeS + kPlaceAfterS) / step) + 1;
  const int points = pulse + ends + after;
  // Running sums of each point's distance from sync and from the tone
  // after it, each at most kPlaceClipHz (a click weighs no more than that).
  std::vector<double> fromSync(static_cast<std::size_t>(points) + 1, 0.0), fromAfter(fromSync);
  for (int j = 0; j < points; ++j) {
    const double t = first + (j - pulse) * step;
    const double hz = track.MeanHz(t - step, t + step);
    const auto i = static_cast<std::size_t>(j);
    fromSync[i + 1] = fromSync[i] + std::min(std::abs(hz - kSyncHz), kPlaceClipHz);
    fromAfter[i + 1] = fromAfter[i] + std::min(std::abs(hz - shape.afterHz), kPlaceClipHz);
  }
  auto cost = [&](int e) {
    const auto at = static_cast<std::size_t>(e + pulse);
    return fromSync[at] - fromSync[at - static_cast<std::size_t>(pulse)] +
           fromAfter[at + static_cast<std::size_t>(after)] - fromAfter[at];
  };
  int best = 0;
  for (int e = 1; e < ends; ++e)
    if (cost(e) < cost(best)) best = e;
  return first + best * step;
}

namespace {

struct Line {
  double a = 0, b = 0;  // r = a + b k
  int used = 0;
  bool valid = false;
};

// The pulse ends against their nominal places, by line number from the start.
std::vector<Point> PointsOf(const std::vector<double>& ends, double firstEndS, double lineS, int lines) {
  std::vector<Point> points;
  for (const double e : ends) {
    const double k = std::round((e - firstEndS) / lineS);
    if (k >= 0 && k < lines) points.push_back({k, e - (firstEndS + k * lineS)});
  }
  return points;
}

// Theil-Sen: the median of the slopes between ends far enough apart, then
// the median offset; then least squares over the ends near that line.
Line FitThrough(const std::vector<Point>& points, double lineS) {
  Line line;
  if (points.empty()) return line;
  std::vector<double> slopes;
  const std::size_t stride = std::max<std::size_t>(1, points.size() / 64);
  for (std::size_t i = 0; i < points.size(); i += stride)
    for (std::size_t j = i + 1; j < points.size(); ++j)
      if (points[j].k - points[i].k >= 4) slopes.push_back((points[j].r - points[i].r) / (points[j].k - points[i].k));
  const bool slope = slopes.size() >= kLeastEndsForSlope;
  line.b = std::clamp(slope ? Median(slopes) : 0, -kMostSlant * lineS, kMostSlant * lineS);
  std::vector<double> offsets;
  for (const Point& p : points) offsets.push_back(p.r - line.b * p.k);
  line.a = Median(offsets);
  for (int pass = 0; pass < 3; ++pass)
    if (!Refit(points, line.a, line.b, line.used, slope)) return line;
  line.b = std::clamp(line.b, -kMostSlant * lineS, kMostSlant * lineS);
  line.valid = true;
  return line;
}

// Each line's matched pulse end against the fitted line (0 where none lies
// near, or it lies within kSteadyS). What lies beside the pulse moves every
// matched end alike: that bias, the median of the matched ends less the
// placed ones, is taken out first, so a line whose pulse came by a later
// path moves by that path's delay whichever path the fit lies on.
std::vector<double> OwnOffsets(const std::vector<double>& placed, const std::vector<double>& matched,
                               const Line& line, double firstEndS, double lineS, int lines) {
  std::vector<double> bias;
  for (std::size_t i = 0; i < placed.size(); ++i) bias.push_back(matched[i] - placed[i]);
  const double biasS = Median(bias);
  std::vector<double> own(static_cast<std::size_t>(lines), 0.0), nearest(own.size(), kOwnS);
  for (const Point& p : PointsOf(matched, firstEndS + biasS, lineS, lines)) {
    const double off = p.r - (line.a + line.b * p.k);
    const auto i = static_cast<std::size_t>(p.k);
    if (std::abs(off) < nearest[i]) nearest[i] = std::abs(off), own[i] = off;
  }
  for (double& d : own)
    if (std::abs(d) < kSteadyS) d = 0;
  return own;
}

}  // namespace

LineFit FitLines(const std::vector<PulseEnd>& ends, const ColourMode& mode, double startS, int startLine,
                 bool ownLines) {
  const double lineS = LineMs(mode) / 1000;
  const double endOffsetS = (SyncOffsetMs(mode) + SyncMs(mode)) / 1000;
  const int lines = mode.lines - startLine;
  LineFit fit{.firstStartS = startS, .line = startLine, .lineS = lineS, .syncs = 0, .ownOffsetS = {},
              .firstEndS = startS + endOffsetS};
  std::vector<double> placed, matched;
  for (const PulseEnd& end : ends) placed.push_back(end.endS), matched.push_back(end.matchedS);
  const Line line = FitThrough(PointsOf(placed, startS + endOffsetS, lineS, lines), lineS);
  if (!line.valid) return fit;
  fit.firstStartS = startS + line.a;
  fit.lineS = lineS + line.b;
  fit.syncs = line.used;
  fit.firstEndS = fit.firstStartS + endOffsetS * fit.lineS / lineS;
  if (ownLines) fit.ownOffsetS = OwnOffsets(placed, matched, line, startS + endOffsetS, lineS, lines);
  return fit;
}

double LineFit::OffsetAt(double t) const {
  if (ownOffsetS.empty()) return 0;
  const double u = (t - firstEndS) / lineS;
  const auto last = static_cast<double>(ownOffsetS.size() - 1);
  const double k = std::clamp(std::floor(u), 0.0, last);
  const double f = std::clamp(u - k, 0.0, 1.0);
  const double here = ownOffsetS[static_cast<std::size_t>(k)];
  const double next = ownOffsetS[static_cast<std::size_t>(std::min(k + 1, last))];
  return here + f * (next - here);
}

}  // namespace quavel::colour
