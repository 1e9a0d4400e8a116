// Pictures without a header; see lost_header.h.
#include "app/monitor/lost_header.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "app/monitor/segment_receiver.h"
#include "colour/colour_modes.h"
#include "engine/mode_table.h"
#include "platform/picture_geometry.h"

namespace quavel::monitor {

namespace {

constexpr double kSyncBelowHz = 1350;  // between sync (1200) and black (1500), as the sync scan
// Following a picture to its end: a sync within this of where the fitted
// line puts it keeps the rhythm; this many lines in a row without one end it.
constexpr double kOnLineS = 0.0015;
constexpr int kMostLinesMissed = 8;
// Found by its rhythm, a picture is taken when this many of its next
// kConfirmLines lines keep it in the finer sync scan.
constexpr int kConfirmLines = 16, kConfirmedLines = 10;
constexpr double kBeforeSyncS = 0.003;  // the routine's cut before the first whole line's sync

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
    rhythms.push_back(colour::RhythmMode{row.visCode, static_cast<double>(row.lineNs) * 1e-6,
                                         static_cast<double>(row.syncNs) * 1e-6, 0, static_cast<int>(row.lines)});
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

struct Followed {
  int matched = 0;  // lines whose sync keeps the rhythm
  int last = 0;     // the last of them, counted from the first line
};

// Follows the syncs of a picture on from a line beginning at `firstS` for up
// to `lines` lines, until they stop.
Followed FollowLines(StreamBuffer& stream, const colour::RhythmMode& mode, double lineS, double firstS, int lines) {
  const int rate = stream.SampleRate();
  const double syncS = mode.syncMs / 1000;
  const auto from = static_cast<std::int64_t>(std::floor(firstS * rate));
  const auto to = from + static_cast<std::int64_t>((lines + 0.5) * lineS * rate);
  const SyncScan scan = ScanSyncs(stream, from, to, syncS);
  Followed followed;
  int line = 0, missed = 0;
  double expected = firstS - static_cast<double>(from) / rate + mode.syncOffsetMs / 1000 + syncS;  // a sync's end
  for (double end : scan.syncEnds) {
    while (end > expected + kOnLineS && missed <= kMostLinesMissed) {
      expected += lineS;
      ++line;
      ++missed;
    }
    if (missed > kMostLinesMissed) break;
    if (std::abs(end - expected) > kOnLineS) continue;  // a stray pulse
    followed.last = line;
    ++followed.matched;
    missed = 0;
    expected = end + lineS;  // on in the sender's own timing
    ++line;
  }
  return followed;
}

}  // namespace

std::optional<HeaderlessPicture> PlaceHeaderless(StreamBuffer& stream, const colour::RhythmFound& found,
                                                 double heldFromS) {
  HeaderlessPicture picture;
  picture.mode = found.mode;
  picture.lineS = found.lineMs / 1000;
  double first = found.firstLineStartS;
  while (first < heldFromS) first += picture.lineS;
  picture.firstLineStartS = first;
  // Noise makes pulses that may keep a rhythm for a few lines, but not on.
  if (FollowLines(stream, found.mode, picture.lineS, first, kConfirmLines).matched < kConfirmedLines)
    return std::nullopt;
  const Followed all = FollowLines(stream, found.mode, picture.lineS, first, found.mode.lines);
  picture.firstLine = std::max(0, found.mode.lines - 1 - all.last);
  picture.endS = first + (all.last + 1) * picture.lineS;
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
