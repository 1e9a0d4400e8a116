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

#include "app/monitor/picture_ledger.h"
#include "platform/banks.h"

namespace quavel::monitor {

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
  const std::vector<SavedPicture>& Ledger() const { return ledger_.pictures; }
  const std::string& Folder() const { return folder_; }
  // The path of a file in the folder.
  std::string PathOf(const std::string& name) const;

 private:
  void LoadLedger();
  void WriteLedgerAndGallery();
  std::string folder_;
  std::ostream& report_;
  PictureLedger ledger_;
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
