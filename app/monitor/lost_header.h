// Pictures whose header was lost (a fade, a receiver tuned in late): the
// sync pulses of the listening readings fed to the line rhythm detector
// (colour/line_rhythm.h), where such a picture's lines lie in the stream,
// and its reception from the first whole line still held.
//
// The line numbers are counted back from the picture's last line (the last
// sync that keeps the rhythm is the mode's last line), so a picture tuned in
// late keeps its rows where they belong; one that also stopped early is
// placed too high by the lines it lacks at its end.
//
// The engine's receive routines cannot start in mid-picture: their first
// sync wait arms on a header pulse and the next pulse starts row 0. For the
// modes they receive the routine is run from just before the first whole
// line's sync, which it takes as its arming pulse (so that line itself is
// lost), for the lines left only; then the frame's rows are moved down to
// the rows those lines have in a reception with a header, the rows above
// left black. Every other mode goes to the colour receiver from its first
// whole line (colour::ReceiveColour with that line's start and number).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "app/monitor/picture_modes.h"
#include "app/monitor/stream_buffer.h"
#include "colour/line_rhythm.h"
#include "platform/banks.h"

namespace quavel::monitor {

// The rhythms the monitor listens for: every colour mode's and those of the
// engine's modes with line syncs that have no colour row (Robot B/W 8, 36).
std::vector<colour::RhythmMode> ListenedRhythms();

// Sync pulses from the listening readings (one every kReadingSeconds), into
// the rhythm detector.
class RhythmWatch {
 public:
  RhythmWatch();
  // The reading at `timeS` seconds of the stream. Pulses that start before
  // `quietUntilS` (a picture just received) are not fed.
  std::optional<colour::RhythmFound> Feed(double timeS, double frequencyHz, bool present, double quietUntilS);
  // Starts over (a rhythm found that the finer scan did not keep).
  void Reset() { rhythm_.Reset(); }

 private:
  colour::LineRhythm rhythm_;
  double lastTimeS_ = 0, lastHz_ = 0;
  bool lastIn_ = false;
  double pulseStartS_ = 0;
};

struct HeaderlessPicture {
  colour::RhythmMode mode;
  double lineS = 0;             // the sender's line period, fitted
  double firstLineStartS = 0;   // the first whole line held, seconds of the stream
  int firstLine = 0;            // its number in the picture
  double endS = 0;              // where the picture's last line (as heard) ends
};

// Places a picture the detector found: its first whole line beginning at or
// after `heldFromS`, the line numbers counted back from its last line;
// nullopt where the finer sync scan does not keep the rhythm over the next
// lines (pulses of noise).
std::optional<HeaderlessPicture> PlaceHeaderless(StreamBuffer& stream, const colour::RhythmFound& found, double heldFromS);

// The sample at which the engine's routine starts on `picture` (just before
// its first whole line's sync), and how long it may run: the lines left and
// two more.
std::int64_t HeaderlessCut(const HeaderlessPicture& picture, int rateHz);
double HeaderlessLimitSeconds(const HeaderlessPicture& picture);

// Moves the frame rows of a routine started at HeaderlessCut down to where a
// reception with a header puts those lines; rows above are made black.
void PlaceHeaderlessRows(Banks& banks, const HeaderlessPicture& picture, const PictureMode& mode);

}  // namespace quavel::monitor
