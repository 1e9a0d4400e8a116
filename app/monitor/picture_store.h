// The output folder: each picture as the program's own picture file (an
// 8-character name, so the operator program's load listing shows it), as a
// grey PNG named by its UTC time and mode, with a thumbnail; a ledger of
// every picture saved there (kept across runs, gallery.jsonl) and the
// gallery page made from it. Every file goes through the file layer, is
// written beside its name and renamed into place; a failure throws FileError
// and leaves every earlier file whole.
#pragma once

#include <ctime>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "platform/banks.h"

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
};

struct SavedPicture {
  PictureFacts facts;
  std::string png;  // file names inside the folder
  std::string thumbnail;
  std::vector<std::string> pictureFiles;    // "rx000001.stv", or the ".a" and ".b" pair
  std::optional<std::string> galleryError;  // the picture is saved, its gallery entry waits
};

class PictureStore {
 public:
  // `folder` is made (with its parents) when missing, at the first save.
  // A ledger line that is not a picture record is told on `report` (one
  // line each) and kept in the ledger as it stands.
  explicit PictureStore(std::string folder, std::ostream& report = std::cerr);
  // Saves the picture of `banks` (the SSTV frame or the fax plane): its files
  // all or none (FileError). Then rewrites the ledger and gallery; when that
  // fails the picture stays saved (galleryError) and the next rewrite lists it.
  SavedPicture Save(const Banks& banks, const PictureFacts& facts);
  // The pictures of the ledger, oldest first (read from the folder at the
  // first save).
  const std::vector<SavedPicture>& Ledger() const { return ledger_; }
  const std::string& Folder() const { return folder_; }
  // The path of a file in the folder.
  std::string PathOf(const std::string& name) const;

 private:
  void LoadLedger();
  void ReadLedger();
  void CarryOverOldLedger();
  void WriteLedgerAndGallery();
  std::string folder_;
  std::ostream& report_;
  std::vector<SavedPicture> ledger_;   // oldest first
  std::vector<std::string> keptLines_;  // ledger lines that are not pictures, written back first
  bool loaded_ = false;
  bool carriedOver_ = false;  // the old ledger is read; removed once the new one is written
  int nextNumber_ = 1;
};

// "2026-12-24T09:45:12Z"
std::string IsoUtc(std::time_t t);
// A clock error rounded to whole ppm, with its sign: "+12", "-3", "0" (never
// "-0").
std::string SignedPpm(double ppm);
// The gallery page for `ledger` (in the order saved), newest picture first.
std::string GalleryHtml(const std::vector<SavedPicture>& ledger);

}  // namespace quavel::monitor
