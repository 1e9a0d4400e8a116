// Reception quality on noisy and faded recordings: each recording received
// with its matching choice through the engine, the simulated interface and
// its converter, and scored against the picture it was made from.
//
//   quavel_reception write-fax OUT.wav      the fax picture, sent by the
//                                           program's own transmitter
//   quavel_reception score CORPUS CACHE [STEM[.CONDITION]] [--rules]
//                                           one line per recording in CACHE
//                                           (QUAVEL_RECEPTION_TUNE=1: also the
//                                           mistuned, whistled and clicked
//                                           cases, against their tuned path);
//                                           --rules: then how often each of
//                                           the converter's sync rules made a
//                                           reading, summed per condition
//
// Printed per recording: PSNR against the source over the area the mode
// fills (the kept component: luminance for the Robot modes, green for
// Scottie; fax: also the share of steady pixels within one grey level), the
// share of readable rows started 3 or more columns early (each row's best
// horizontal move against the source), the rows too damaged to read, the
// early share among all rows, the share of readable rows started 3 or more
// columns late, and the reception's speed against real time.
// bench/reception/run.sh makes the recordings and runs it; NOTES.md holds
// the figures measured with it.
#include <sndfile.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/common/headless_station.h"
#include "bench/reception/row_match.h"
#include "bench/reception/whole_recording.h"
#include "interface/registers.h"
#include "platform/device/audio_backends.h"
#include "platform/device/interface_device.h"
#include "platform/device/tone_codes.h"
#include "platform/dsp/discriminator.h"
#include "platform/png_file.h"

namespace quavel {
namespace {

constexpr double kPeriodMs = 0.512;

// A station whose operator gives the q once the recording has been used up,
// as a batch run gives it (a reception that lost lines would otherwise wait
// for ever).
std::unique_ptr<HeadlessStation> Station(std::unique_ptr<ConverterSource> in, std::unique_ptr<ToneSink> out) {
  QuitRule quit;
  quit.atInputEnd = true;
  return std::make_unique<HeadlessStation>(std::move(in), std::move(out), quit);
}

// Runs `mode` on the station; returns the wall time it took, in seconds.
double Run(HeadlessStation& st, std::uint8_t mode) {
  const auto begin = std::chrono::steady_clock::now();
  st.Run(mode);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

// ------------------------------------------------------- rule counting

// Readings per sync rule of the converter.
using RuleCounts = std::array<long, kSyncRules>;

// A recording read by a converter of the benchmark's own, at the device's
// strobes, counting the rule behind every reading (the same samples and so
// the same readings as the device's recording source).
class CountingRecording final : public ConverterSource {
 public:
  CountingRecording(const std::string& path, RuleCounts& counts)
      : audio_(path), converter_(audio_.SampleRate()), counts_(counts) {}
  std::uint8_t ValueAt(DeviceTime t) override {
    const SyncDecision decision = converter_.DecisionAt(t, audio_);
    ++counts_[static_cast<std::size_t>(decision.rule)];
    return decision.value;
  }
  bool Ended(DeviceTime t) const override { return SampleIndexAt(t, audio_.SampleRate()) >= audio_.Length(); }

 private:
  bench::WholeRecording audio_;
  Discriminator converter_;
  RuleCounts& counts_;
};

// The recording as the device reads it, or counted when counts is given.
std::unique_ptr<ConverterSource> Received(const std::string& path, RuleCounts* counts) {
  if (counts == nullptr) return OpenRecording(path);
  return std::make_unique<CountingRecording>(path, *counts);
}

// ----------------------------------------------------------------- fax

// A 16-step wedge across the line, shifted one step every 20 lines.
int FaxLevel(int x, int y) { return (x / 32 + y / 20) % 16; }
bool FaxInterior(int x, int y) { return x % 32 >= 4 && x % 32 <= 27 && y % 20 >= 2 && y % 20 <= 17; }

int WriteFax(const std::string& path) {
  auto st = Station(MakeSilence(), CreateWavOutput(path));
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 512; x += 2) {
      const int i = 256 * y + x / 2;
      const auto b = static_cast<std::uint8_t>(FaxLevel(x, y) * 16 + FaxLevel(x + 1, y));
      (i < 65536 ? st->banks[kFaxBankLow][i] : st->banks[kFaxBankHigh][i - 65536]) = b;
    }
  PrepareToneGenerator(st->ports, st->portBase);
  Run(*st, 3);
  WriteTone(st->ports, st->portBase, iface::kNoTone);
  st->device.Finish();
  return 0;
}

// ------------------------------------------------------------- scoring

struct Score {
  double psnr = 0;
  double withinOne = -1;          // fax only
  int rows = 0, early = 0;        // readable rows
  int allRows = 0, rawEarly = 0;  // readable or not
  int late = 0;                   // readable rows started 3 or more columns late
  int usual = -1;                 // the rows' usual move, as an index from kMinShift
  int dy = 0;                     // lines the picture stands below its place
  double speed = 0;               // times real time
};

// One received row against its source, tabled for moves of kMinShift ..
// kMaxShift columns: got[c] and source[s][c], the source's value at column
// c's place moved s columns right (content pushed right: the row started
// early).
constexpr int kMinShift = -6, kMaxShift = 30;

struct RowTable {
  std::vector<double> got;
  std::vector<std::vector<double>> source;  // [s - kMinShift][c]
};

RowTable TableRow(const std::function<double(int)>& got, const std::function<double(int, double)>& source, int first,
                  int last) {
  RowTable t;
  for (int c = first; c <= last; ++c) t.got.push_back(got(c));
  for (int s = kMinShift; s <= kMaxShift; ++s) {
    t.source.emplace_back();
    for (int c = first; c <= last; ++c) t.source.back().push_back(source(c, s));
  }
  return t;
}

using bench::Correlation;
using bench::MeanSquare;

// A row's best move says where it started only when the row still shows its
// content: its correlation with the source at that move is at least this.
// A row a deep fade has destroyed (black, or noise) matches best the moves
// that bring the most black in from the left, and would count as early.
constexpr double kLeastRowCorrelation = 0.5;

// Rows that started 3 or more columns earlier than the picture's usual place
// (the median of the rows' best moves on the clean recording, given as
// score.usual, or on this one when that is -1; so a steady offset of the
// whole picture does not count). A row counts when a 3-column move changes its
// source noticeably and the row is readable (kLeastRowCorrelation; the others
// are counted as unread); it started early when its best move lies 3 or more
// columns right of the usual one and explains at least half of what that
// move changes in the source (late, the same 3 or more columns left: a pulse
// held too long). score.rawEarly counts early rows among all rows, readable
// or not.
void CountEarlyRows(const std::vector<RowTable>& rows, Score& score) {
  std::vector<int> best, shifts;
  for (const RowTable& row : rows) {
    std::size_t b = static_cast<std::size_t>(-kMinShift);
    double bestError = MeanSquare(row.got, row.source[b]);
    for (std::size_t k = 0; k < row.source.size(); ++k) {
      const double e = MeanSquare(row.got, row.source[k]);
      if (e < bestError) bestError = e, b = k;
    }
    best.push_back(static_cast<int>(b));
    shifts.push_back(static_cast<int>(b));
  }
  if (shifts.empty()) return;
  std::nth_element(shifts.begin(), shifts.begin() + static_cast<long>(shifts.size() / 2), shifts.end());
  if (score.usual < 0) score.usual = shifts[shifts.size() / 2];
  const auto usual = static_cast<std::size_t>(score.usual);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const RowTable& row = rows[i];
    if (usual + 3 >= row.source.size() || MeanSquare(row.source[usual], row.source[usual + 3]) < 25) continue;
    const auto b = static_cast<std::size_t>(best[i]);
    const bool readable = Correlation(row.got, row.source[b]) >= kLeastRowCorrelation;
    ++score.allRows;
    score.rows += readable;
    if (b + 3 > usual && b < usual + 3) continue;
    const double gain = MeanSquare(row.got, row.source[usual]) - MeanSquare(row.got, row.source[b]);
    const bool moved = gain > 0.5 * MeanSquare(row.source[usual], row.source[b]);
    if (b + 3 <= usual) {
      score.late += moved && readable;
      continue;
    }
    score.rawEarly += moved;
    score.early += moved && readable;
  }
}

double ToPsnr(double sum, long n) { return n == 0 || sum == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / (sum / n)); }

// Received (x, y) shows sent (x + dx, y - dy): the offset {dx, dy} with most
// exact pixels.
template <typename Sent>
std::pair<int, int> FaxOffset(const std::vector<int>& got, const Sent& sent) {
  int bestDx = 0, bestDy = 0, bestExact = -1;
  for (int dy = 0; dy <= 25; ++dy)
    for (int dx = -4; dx <= 16; ++dx) {
      int exact = 0;
      for (int y = dy; y < 480; y += 3)
        for (int x = 0; x < 512; ++x) exact += got[static_cast<std::size_t>(512 * y + x)] == sent(x + dx, y - dy);
      if (exact > bestExact) bestExact = exact, bestDx = dx, bestDy = dy;
    }
  return {bestDx, bestDy};
}

Score ScoreFax(const std::string& path, int usual, RuleCounts* counts) {
  auto st = Station(Received(path, counts), MakeNoOutput());
  PrepareFaxScreen(*st);
  const double wall = Run(*st, 2);
  Score score;
  score.usual = usual;
  score.speed = st->device.Now().Seconds() / wall;
  std::vector<int> got(480 * 512);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 512; ++x) {
      const int i = 256 * y + x / 2;
      const std::uint8_t b = i < 65536 ? st->banks[kFaxBankLow][i] : st->banks[kFaxBankHigh][i - 65536];
      got[static_cast<std::size_t>(512 * y + x)] = x % 2 == 0 ? b >> 4 : b & 0x0F;
    }
  if (const char* dir = std::getenv("QUAVEL_RECEPTION_PICTURES")) {
    RgbImage picture{512, 480, {}};
    for (int v : got)
      for (int k = 0; k < 3; ++k) picture.rgb.push_back(static_cast<std::uint8_t>(v * 17));
    WritePng(std::string(dir) + "/" + std::filesystem::path(path).stem().string() + ".png", picture);
  }
  int expected[16];
  for (int g = 0; g < 16; ++g)
    expected[g] =
        st->banks[kTableBank][ConverterValueForFrequency(*ToneFrequencyHz(static_cast<std::uint8_t>(4 * g + 89)))];
  // The sent picture's level at (x, y), black beyond the line (the sync and
  // the next line's start read as level 0).
  auto sent = [&](double x, int y) {
    const int xi = static_cast<int>(std::lround(x));
    return xi < 0 || xi >= 512 ? 0 : expected[FaxLevel(xi, y)];
  };
  const std::pair<int, int> offset = FaxOffset(got, sent);
  const int bestDx = offset.first, bestDy = offset.second;
  double sum = 0;
  long n = 0, interior = 0, close = 0;
  std::vector<RowTable> rows;
  for (int y = bestDy; y < 480; ++y) {
    const int ys = y - bestDy;
    for (int x = 0; x < 512; ++x) {
      const int xs = x + bestDx;
      if (xs < 0 || xs >= 512) continue;
      const int g = got[static_cast<std::size_t>(512 * y + x)];
      const double d = 17.0 * (g - sent(xs, ys));
      sum += d * d;
      ++n;
      if (FaxInterior(xs, ys)) {
        ++interior;
        close += std::abs(g - sent(xs, ys)) <= 1;
      }
    }
    rows.push_back(TableRow([&](int c) { return 17.0 * got[static_cast<std::size_t>(512 * y + c)]; },
                            [&](int c, double s) { return 17.0 * sent(c + bestDx - s, ys); }, 0, 511 - kMaxShift));
  }
  CountEarlyRows(rows, score);
  score.psnr = ToPsnr(sum, n);
  score.dy = bestDy;
  score.withinOne = interior ? static_cast<double>(close) / interior : 0;
  return score;
}

// Where a received SSTV pixel comes from: row r shows source line line(r);
// column c is taken sample(c) periods after the sync's end plus `wait`, and a
// sample s lies at source dot ((wait + s + 1.25) periods - offsetMs) / dotMs.
struct Geometry {
  int firstRow, lastRow, rowStep;
  std::function<double(int)> line;
  int firstColumn, lastColumn;
  int kind;  // 1 one sample a column, 2 doubled, 3 triples (a, b, mean)
  double columnsPerSample;
  int wait;
  double offsetMs, dotMs;
  double Sample(int column) const {
    const int c = column - firstColumn;
    if (kind == 1) return c;
    if (kind == 2) return c / 2.0;
    const int t = c / 3, k = c % 3;
    return 2 * t + (k == 0 ? 0 : k == 1 ? 1 : 1.5);
  }
  double Dot(double sample) const { return ((wait + sample + 1.25) * kPeriodMs - offsetMs) / dotMs; }
};

Geometry GeometryOf(std::uint8_t mode) {
  switch (mode) {
    case 11: return {2, 198, 2, [](int r) { return r / 2 - 1.0; }, 80, 319, 2, 2.0, 0, 0.0, 0.375};
    case 13: return {1, 199, 1, [](int r) { return r - 1.0; }, 44, 319, 3, 1.5, 0, 3.0, 0.275};
    case 15:
      return {1, 199, 1, [](int r) { return static_cast<double>(r); }, 37, 319, 1, 1.0, 268, 141.24, 136.74 / 320};
    default:
      return {2, 199, 1, [](int r) { return static_cast<double>(r); }, 37, 315, 3, 1.5, 170, 91.064, 86.564 / 160};
  }
}

// The component a mode keeps, 0..255, linearly interpolated; black outside.
struct Source {
  RgbImage image;
  bool green = false;
  double At(double x, double y) const {
    if (x < -0.5 || x > image.width - 0.5) return 0;
    x = std::clamp(x, 0.0, image.width - 1.0);
    y = std::clamp(y, 0.0, image.height - 1.0);
    const int x0 = std::min(static_cast<int>(x), image.width - 1), y0 = std::min(static_cast<int>(y), image.height - 1);
    const int x1 = std::min(x0 + 1, image.width - 1), y1 = std::min(y0 + 1, image.height - 1);
    const double fx = x - x0, fy = y - y0;
    auto v = [&](int xi, int yi) {
      const std::uint8_t* p = &image.rgb[static_cast<std::size_t>(3 * (yi * image.width + xi))];
      return green ? p[1] : 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
    };
    return (1 - fy) * ((1 - fx) * v(x0, y0) + fx * v(x1, y0)) + fy * ((1 - fx) * v(x0, y1) + fx * v(x1, y1));
  }
};

Score ScoreSstv(const std::string& path, std::uint8_t mode, const std::string& sourcePng, int usual,
                RuleCounts* counts) {
  Source src;
  std::string error;
  auto image = ReadPng(sourcePng, &error);
  if (!image) {
    std::fprintf(stderr, "%s: %s\n", sourcePng.c_str(), error.c_str());
    return {};
  }
  src.image = *image;
  src.green = mode == 15 || mode == 16;
  auto st = Station(Received(path, counts), MakeNoOutput());
  PrepareSstvScreen(*st);
  const double wall = Run(*st, mode);
  Score score;
  score.usual = usual;
  score.speed = st->device.Now().Seconds() / wall;
  const BankBytes& frame = st->banks[kFrameBank];
  if (const char* dir = std::getenv("QUAVEL_RECEPTION_PICTURES")) {
    RgbImage picture{320, 200, {}};
    for (int i = 0; i < 320 * 200; ++i)
      for (int k = 0; k < 3; ++k)
        picture.rgb.push_back(static_cast<std::uint8_t>(frame[static_cast<std::size_t>(i)] * 255 / 60));
    WritePng(std::string(dir) + "/" + std::filesystem::path(path).stem().string() + ".png", picture);
  }
  const Geometry g = GeometryOf(mode);
  // The picture's vertical place: the whole-line move (within two) with the
  // best PSNR (a pulse of the header taken as a line moves every row).
  std::vector<RowTable> rows;
  score.psnr = -1;
  for (int dy = -2; dy <= 2; ++dy) {
    double sum = 0;
    long n = 0;
    std::vector<RowTable> placed;
    for (int r = g.firstRow; r <= g.lastRow; ++r) {
      const double y = g.line(r) + dy + (mode == 11 ? (r % 2) * 0.5 : 0);
      if (y < 0 || y > src.image.height - 1) continue;
      auto got = [&](int c) { return frame[static_cast<std::size_t>(320 * r + c)] * 255.0 / 60.0; };
      auto source = [&](int c, double shift) { return src.At(g.Dot(g.Sample(c) - shift / g.columnsPerSample), y); };
      for (int c = g.firstColumn; c <= g.lastColumn; ++c) {
        const double x = g.Dot(g.Sample(c));
        if (x < 0 || x > src.image.width - 1) continue;
        const double d = got(c) - source(c, 0);
        sum += d * d;
        ++n;
      }
      if ((r - g.firstRow) % g.rowStep != 0) continue;
      // Columns whose place lies in the picture (not the porches around it).
      int first = g.firstColumn, last = g.lastColumn;
      while (first < last && g.Dot(g.Sample(first)) < 0) ++first;
      while (last > first && g.Dot(g.Sample(last)) > src.image.width - 1) --last;
      placed.push_back(TableRow(got, source, first, last));
    }
    if (ToPsnr(sum, n) > score.psnr) score.psnr = ToPsnr(sum, n), score.dy = dy, rows = std::move(placed);
  }
  CountEarlyRows(rows, score);
  return score;
}

struct Recording {
  const char* stem;
  const char* source;  // empty: the fax picture
  std::uint8_t mode;
};

const Recording kRecordings[] = {
    {"r8bw_wedge8", "wedge8-160x120.png", 11},
    {"r36_rose", "rose-320x240.png", 13},
    {"s1_logo", "logo-320x256.png", 15},
    {"s2_bars-wedge16", "bars-wedge16-160x256.png", 16},
    {"fax", "", 2},
};

constexpr std::array<const char*, 8> kConditions = {"clean", "snr20",    "snr10", "snr5",
                                                    "good",  "moderate", "poor",  "flutter"};

// Readings per rule and condition, summed over the recordings.
void PrintRuleCounts(const std::array<RuleCounts, kConditions.size()>& counts) {
  std::printf("\nreadings per sync rule, summed per condition\n%-16s", "rule");
  for (const char* condition : kConditions) std::printf(" %9s", condition);
  std::printf("\n");
  for (int rule = 0; rule < kSyncRules; ++rule) {
    std::printf("%-16s", std::string(SyncRuleName(static_cast<SyncRule>(rule))).c_str());
    for (const RuleCounts& c : counts) std::printf(" %9ld", c[static_cast<std::size_t>(rule)]);
    std::printf("\n");
  }
}

// The tuning cases (make_recordings.py with QUAVEL_RECEPTION_TUNE=1): a
// steady path and "good", mistuned, with a whistle, with clicks; each case
// scored against its path's own tuned recording ("steady" and "good").
bool TuneCases() {
  const char* tune = std::getenv("QUAVEL_RECEPTION_TUNE");
  return tune != nullptr && std::string(tune) == "1";
}

std::vector<std::string> TuneConditions() {
  std::vector<std::string> names;
  for (const std::string path : {"steady", "good"}) {
    if (path == "steady") names.push_back(path);
    for (int f = -150; f <= 150; f += 25)
      if (f != 0) names.push_back(path + (f > 0 ? "+" : "") + std::to_string(f));
    for (const int hz : {1000, 1500, 1800, 2300}) names.push_back(path + "-cw" + std::to_string(hz));
    names.push_back(path + "-clicks");
  }
  return names;
}

bool Tuned(const Recording& rec) {
  return std::string(rec.stem) == "r36_rose" || std::string(rec.stem) == "s1_logo" || rec.mode == 2;
}

void PrintScore(const Recording& rec, const std::string& condition, const Score& s) {
  std::printf("%-16s %-13s %5d %8.2f %+3d %9.1f %6d %6d %7.1f %6.1f %10.0f", rec.stem, condition.c_str(), rec.mode,
              s.psnr, s.dy, s.rows ? 100.0 * s.early / s.rows : 0.0, s.rows, s.allRows - s.rows,
              s.allRows ? 100.0 * s.rawEarly / s.allRows : 0.0, s.rows ? 100.0 * s.late / s.rows : 0.0, s.speed);
  if (s.withinOne >= 0) std::printf("   within one level %.2f %%", 100 * s.withinOne);
}

int ScoreAll(const std::string& corpus, const std::string& cache, const std::string& only, bool rules) {
  std::array<RuleCounts, kConditions.size()> counts{};
  std::printf("%-16s %-13s %5s %8s %3s %9s %6s %6s %7s %6s %10s\n", "recording", "condition", "mode", "PSNR dB", "dy",
              "early %", "rows", "unread", "raw %", "late %", "x realtime");
  std::vector<std::string> conditions(kConditions.begin(), kConditions.end());
  if (TuneCases())
    for (const std::string& c : TuneConditions()) conditions.push_back(c);
  for (const Recording& rec : kRecordings) {
    int usual = -1;  // from the clean recording
    Score steady, good;  // the tuning cases' references
    for (std::size_t k = 0; k < conditions.size(); ++k) {
      const std::string& condition = conditions[k];
      const bool tuneCase = k >= kConditions.size();
      if (tuneCase && !Tuned(rec)) continue;
      RuleCounts* count = rules && !tuneCase ? &counts[k] : nullptr;
      if (!only.empty() && only != rec.stem && only != std::string(rec.stem) + "." + condition) continue;
      const bool clean = condition == "clean";
      std::string path = clean ? (rec.mode == 2 ? cache + "/fax.wav" : corpus + "/" + rec.stem + ".wav")
                               : cache + "/" + rec.stem + "." + condition + ".wav";
      if (!std::filesystem::exists(path)) {
        std::printf("%-16s %-13s missing %s\n", rec.stem, condition.c_str(), path.c_str());
        continue;
      }
      const Score s = rec.mode == 2 ? ScoreFax(path, usual, count)
                                    : ScoreSstv(path, rec.mode, corpus + "/" + rec.source, usual, count);
      if (clean) usual = s.usual;
      if (condition == "steady") steady = s;
      if (condition == "good") good = s;
      PrintScore(rec, condition, s);
      // A tuning case against its path's tuned recording.
      if (tuneCase && condition != "steady") {
        const Score& ref = condition.starts_with("steady") ? steady : good;
        std::printf("   vs tuned %+.2f dB", s.psnr - ref.psnr);
        if (s.withinOne >= 0 && ref.withinOne >= 0) std::printf(" %+.2f points", 100 * (s.withinOne - ref.withinOne));
      }
      std::printf("\n");
      std::fflush(stdout);
    }
  }
  if (rules) PrintRuleCounts(counts);
  return 0;
}

}  // namespace
}  // namespace quavel

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "write-fax" && argc == 3) return quavel::WriteFax(argv[2]);
  if (command == "score" && argc >= 4 && argc <= 6) {
    std::vector<std::string> rest(argv + 4, argv + argc);
    const auto flag = std::find(rest.begin(), rest.end(), "--rules");
    const bool rules = flag != rest.end();
    if (rules) rest.erase(flag);
    if (rest.size() <= 1) return quavel::ScoreAll(argv[2], argv[3], rest.empty() ? "" : rest.front(), rules);
  }
  std::fprintf(stderr, "usage: %s write-fax OUT.wav | score CORPUS_DIR CACHE_DIR [STEM[.CONDITION]] [--rules]\n",
               argv[0]);
  return 2;
}
