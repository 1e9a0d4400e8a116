// The ledger of a folder's pictures, as the text of its file.
//
// gallery.jsonl holds one picture a line, a JSON object with named fields:
// utc ("2026-12-24T09:45:12Z"), offset_s, mode, slug, fax, duration_s,
// clock_ppm (left out when not fitted), line_ms (only where the sender's line
// period is far from the mode's: its measured period, and clock_ppm is then
// not a clock error), snr_db (in-band, over kSnrBandHz), tuning_hz (the
// tuning offset taken out of its audio, left out when none), partial, call (the
// FSK ID heard after the picture; left out when none), colour (true for a
// picture received in colour: its PNG and thumbnail are), png, thumbnail,
// grey_png (a colour picture's operator program frame, where the mode has
// one), files (["rx000001.stv"]), and recovered (true, only for a picture listed
// after the run that saved it was stopped before listing it: its duration,
// clock and SNR are not known). A line that is not such a record is kept as
// it stands, never dropped.
//
// gallery.tsv, the ledger it replaces, holds one picture a line,
// tab-separated: utc offset_s mode slug fax(0/1) duration_s ppm(or -) snr_db
// partial(0/1) png thumbnail files(,). Each of its lines becomes a record; one
// that does not parse is kept as {"tsv": "the line"}.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace quavel::monitor {

// What the log and the gallery tell about a picture.
struct PictureFacts {
  std::time_t utc = 0;  // when the picture began
  double offsetS = 0;   // where in the input it began
  std::string mode;     // "Robot 36"
  std::string slug;     // "robot36"
  bool fax = false;
  double durationS = 0;
  std::optional<double> clockPpm;  // the fitted clock error
  double snrDb = 0;
  bool partial = false;
  bool recovered = false;  // listed from its files alone: duration, clock and SNR not known
  std::optional<std::string> call = std::nullopt;  // the FSK ID after the picture
  bool colour = false;                             // the PNG and thumbnail are in colour
  // The sender's measured line period, set when it is too far from the
  // mode's to be a clock error (kTimingDiffersAbovePpm): another timing.
  std::optional<double> senderLineMs = std::nullopt;
  // The tuning offset the converter took out of the picture's audio, when
  // it took one out.
  std::optional<double> tuningHz = std::nullopt;
};

struct SavedPicture {
  PictureFacts facts;
  std::string png;  // file names inside the folder
  std::string thumbnail;
  std::string greyPng;  // a colour picture's operator program frame in grey, where the mode has one
  std::vector<std::string> pictureFiles;    // "rx000001.stv", or the ".a" and ".b" pair
  std::optional<std::string> galleryError;  // the picture is saved, its gallery entry waits
};

// A ledger as read: its pictures, oldest first, and the lines that are not
// pictures' records, as they are written back.
struct PictureLedger {
  std::vector<SavedPicture> pictures;
  std::vector<std::string> kept;
  std::vector<int> keptLineNumbers;  // where each kept line stood, counted from 1
};

// The ledger of gallery.jsonl's text.
PictureLedger ReadLedger(const std::string& text);
// The ledger of gallery.tsv's text.
PictureLedger ReadOldLedger(const std::string& text);
// gallery.jsonl's text: the kept lines first, then a record a picture.
std::string LedgerText(const PictureLedger& ledger);

}  // namespace quavel::monitor
