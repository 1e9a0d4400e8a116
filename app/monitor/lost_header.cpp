// Pictures without a header; see lost_header.h.
#include "app/monitor/lost_header.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "app/monitor/segment_receiver.h"
#include "colour/colour_modes.h"
#include "engine/mode_table.h"
#include "platform/dsp/discriminator.h"
#include "platform/picture_geometry.h"

namespace quavel::monitor {

namespace {

constexpr double kSyncBelowHz = 1350;  // between sync (1200) and black (1500), as the sync scan
// Following a picture to its end: a sync within this of where the fitted
// line puts it keeps the rhythm; more lines than this in a row without one
// end it (a fade longer than that near the end places the picture lower).
constexpr double kOnLineS = 0.0015;
constexpr int kMostLinesMissed = 3;
// Found by its rhythm, a picture is taken when of its next lines (from its
// first) so many keep it in the finer sync scan: 5 of 6, then 10 of 16.
constexpr std::array<std::pair<int, int>, 2> kConfirmSteps{{{6, 5}, {16, 10}}};
constexpr int kConfirmedLines = kConfirmSteps.back().second;
constexpr double kBeforeSyncS = 0.003;  // the routine's cut before the first whole line's sync
constexpr int kBw8Vis = 2;

// The frame row of line 0 in a reception with a header, in lines: the
// header's pulses arm the routine and start its first rows, and all but
// Robot 72's (whose long idle after a line passes them) leave one row
// before line 0. Measured on generated pictures (tests/monitor).
struct RowsBefore {
  EngineMode mode;
  int lines;
};
constexpr std::array<RowsBefore, 6> kRowsBeforeLine0{{{EngineMode::RobotBw8, 1},
                                                     {EngineMode::RobotBw36, 1},
                                                     {EngineMode::RobotColour36, 1},
                                                     {EngineMode::RobotColour72, 0},
                                                     {EngineMode::Scottie1, 1},
                                                     {EngineMode::Scottie2, 1}}};

}  // namespace

std::vector<colour::RhythmMode> ListenedRhythms() {
  std::vector<colour::RhythmMode> rhythms = colour::ColourRhythms();
  for (const ModeRow& row : kModes) {
    if (row.visCode == kNoVisCode || row.syncNs == 0 || colour::ColourModeOfVis(row.visCode)) continue;
    colour::RhythmMode rhythm{row.visCode, static_cast<double>(row.lineNs) * 1e-6,
                              static_cast<double>(row.syncNs) * 1e-6, 0, static_cast<int>(row.lines)};
    // Robot B/W 8's senders differ in its sync: 10 ms (the rows), 7 ms
    // (another encoder's), 5.12 ms (the program's own); no mode near its
    // 66.56 ms line needs the sync to tell it.
    if (row.visCode == kBw8Vis) {
      rhythm.syncMs = 8;
      rhythm.syncToleranceMs = 5;
    }
    rhythms.push_back(rhythm);
  }
  return rhythms;
}

RhythmWatch::RhythmWatch() : rhythm_(ListenedRhythms()) {}

std::optional<colour::RhythmFound> RhythmWatch::Feed(double timeS, double frequencyHz, bool present,
                                                     double quietUntilS) {
  const bool in = present && frequencyHz < kSyncBelowHz;
  // Where the frequency crossed the limit, between the two readings.
  const auto crossing = [&] {
    const double span = frequencyHz - lastHz_;
    const double fraction = present && span != 0 ? std::clamp((kSyncBelowHz - lastHz_) / span, 0.0, 1.0) : 0.5;
    return lastTimeS_ + fraction * (timeS - lastTimeS_);
  };
  std::optional<colour::RhythmFound> found;
  if (in && !lastIn_) pulseStartS_ = crossing();
  if (!in && lastIn_ && pulseStartS_ >= quietUntilS)
    found = rhythm_.Feed(colour::SyncPulse{pulseStartS_, crossing() - pulseStartS_});
  lastIn_ = in;
  lastTimeS_ = timeS;
  lastHz_ = present ? frequencyHz : 0;
  return found;
}

namespace {

// True where the audio over [fromS, toS) of the stream reads as picture
// (in band, between black and white) nearly throughout: noise does not.
bool ReadsAsPicture(StreamBuffer& stream, double fromS, double toS) {
  constexpr double kStepS = 0.001, kLowestHz = 1450, kHighestHz = 2350, kShare = 0.9;
  SegmentWindow window(stream, 0);
  Discriminator discriminator(stream.SampleRate());
  int in = 0, all = 0;
  for (double t = fromS + kStepS; t < toS - kStepS; t += kStepS, ++all) {
    const DiscriminatorReading r = discriminator.ReadingAt(DeviceTime::Seconds(t), window);
    in += r.amplitude >= kSilenceAmplitude && r.frequencyHz >= kLowestHz && r.frequencyHz <= kHighestHz;
  }
  return all > 0 && in >= kShare * all;
}

// The lines (counted from a line beginning at `firstS`) whose sync keeps
// the rhythm, following the syncs for up to `lines` lines until they stop.
// Noise makes pulses too, some on the line: a match alone at either end of
// the run, away from the next, is not counted.
std::vector<int> FollowLines(StreamBuffer& stream, const colour::RhythmMode& mode, double lineS, double firstS,
                             int lines) {
  const int rate = stream.SampleRate();
  const double syncS = mode.syncMs / 1000;
  const auto from = static_cast<std::int64_t>(std::floor(firstS * rate));
  const auto to = from + static_cast<std::int64_t>((lines + 0.5) * lineS * rate);
  const SyncScan scan = ScanSyncs(stream, from, to, syncS);
  std::vector<int> matched;
  int line = 0, missed = 0;
  double expected = firstS - static_cast<double>(from) / rate + mode.syncOffsetMs / 1000 + syncS;  // a sync's end
  for (double end : scan.syncEnds) {
    // Until the first match the sync's own length is not known either.
    const double within = kOnLineS + (matched.empty() ? colour::SyncToleranceS(mode) : 0);
    while (end > expected + within && missed <= kMostLinesMissed) {
      expected += lineS;
      ++line;
      ++missed;
    }
    if (missed > kMostLinesMissed) break;
    if (std::abs(end - expected) > within) continue;  // a stray pulse
    matched.push_back(line);
    missed = 0;
    expected = end + lineS;  // on in the sender's own timing
    ++line;
  }
  while (matched.size() >= 2 && matched[1] - matched[0] > 1) matched.erase(matched.begin());
  while (matched.size() >= 2 && matched.back() - matched[matched.size() - 2] > 1) matched.pop_back();
  return matched;
}

}  // namespace

std::optional<HeaderlessPicture> PlaceHeaderless(StreamBuffer& stream, const colour::RhythmFound& found,
                                                 double heldFromS) {
  HeaderlessPicture picture;
  picture.mode = found.mode;
  picture.lineS = found.lineMs / 1000;
  double first = found.firstLineStartS;
  while (first < heldFromS) first += picture.lineS;
  // Noise makes pulses that may keep a rhythm for a few lines, but not on:
  // a short look first (most of noise's rhythms end there), then a longer.
  for (const auto& [lines, kept] : kConfirmSteps)
    if (static_cast<int>(FollowLines(stream, found.mode, picture.lineS, first, lines).size()) < kept)
      return std::nullopt;
  // A line is whole from its first sync heard on. Where the sync stands in
  // mid-line (Scottie) that is the line after the one of the first sync
  // heard, or that line itself where it begins in the audio held and reads
  // as picture up to its sync; so the following starts a line earlier.
  const int before = found.mode.syncOffsetMs > 0 ? 1 : 0;
  const double base = first - before * picture.lineS;
  const std::vector<int> lines = FollowLines(stream, found.mode, picture.lineS, base, found.mode.lines + before);
  if (static_cast<int>(lines.size()) < kConfirmedLines) return std::nullopt;
  int whole = lines.front() + before;
  if (before > 0) {
    const double start = base + lines.front() * picture.lineS;
    if (start >= heldFromS && ReadsAsPicture(stream, start, start + found.mode.syncOffsetMs / 1000)) --whole;
  }
  first = base + whole * picture.lineS;
  picture.firstLineStartS = first;
  const int last = lines.back() - whole;
  picture.firstLine = std::max(0, found.mode.lines - 1 - last);
  picture.endS = first + (last + 1) * picture.lineS;
  return picture;
}

std::int64_t HeaderlessCut(const HeaderlessPicture& picture, int rateHz) {
  const double syncS = picture.firstLineStartS + picture.mode.syncOffsetMs / 1000;
  return static_cast<std::int64_t>(std::floor((syncS - kBeforeSyncS) * rateHz));
}

double HeaderlessLimitSeconds(const HeaderlessPicture& picture) {
  return (picture.mode.lines - picture.firstLine + 2) * picture.lineS;
}

void PlaceHeaderlessRows(Banks& banks, const HeaderlessPicture& picture, const PictureMode& mode) {
  int before = 0;
  for (const RowsBefore& r : kRowsBeforeLine0)
    if (ModeByte(r.mode) == mode.engineMode) before = r.lines;
  // Robot B/W 8 doubles its lines into two rows each.
  const int rowsPerLine = mode.engineMode == ModeByte(EngineMode::RobotBw8) ? 2 : 1;
  // The routine's row 0 holds the line after its arming pulse.
  const int shift = rowsPerLine * (picture.firstLine + 1 + before);
  BankBytes& frame = banks[kFrameBank];
  for (int row = kFrameRows - 1; row >= 0; --row)
    for (int x = 0; x < kFrameWidth; ++x) {
      const int at = row * kFrameWidth + x, from = (row - shift) * kFrameWidth + x;
      frame[static_cast<std::size_t>(at)] = row >= shift ? frame[static_cast<std::size_t>(from)] : 0;
    }
}

}  // namespace quavel::monitor
