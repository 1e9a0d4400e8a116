// The output folder: each picture as the program's own picture file (an
// 8-character name, so the operator program's load listing shows it), as a
// PNG named by its UTC time, mode and FSK ID (grey, or in colour for a
// colour mode), with a thumbnail; a ledger of
// every picture saved there (kept across runs, gallery.jsonl) and the
// gallery page made from it. Every file goes through the file layer, is
// written beside its name and renamed into place; a failure throws FileError
// and leaves every earlier file whole.
//
// Several monitors may save into one folder at once: each name is claimed
// by creating it exclusively before the picture is written onto it, and the
// ledger is read again and rewritten under the folder's lock, so no picture
// and no record of another monitor is lost.
#pragma once

#include <ctime>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/monitor/picture_ledger.h"
#include "platform/banks.h"
#include "platform/display.h"  // RgbImage
#include "store/formats/grey_picture.h"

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
  // An SSTV picture begins at frame column `firstColumn` (the columns left of
  // it hold no picture): the PNG and thumbnail start there, the program's
  // picture file holds the whole frame.
  // With `colour` (a colour mode), the PNG and thumbnail are that picture in
  // colour, and with `greyToo` the frame's grey PNG is kept beside it
  // (NAME.grey.png: a mode the operator program receives).
  SavedPicture Save(const Banks& banks, const PictureFacts& facts, int firstColumn = 0,
                    const RgbImage* colour = nullptr, bool greyToo = false);
  // At the start of a run: lists the pictures in the folder that no ledger
  // record names (a run stopped between saving and listing them), each told
  // on `report`; how many. Nothing when the folder is not there yet. Throws
  // FileError when the ledger cannot be written.
  int ListUnlisted();
  // While a run goes on, the gallery page reloads itself every
  // kGalleryRefreshSeconds; the page written once it is set false has no
  // reload. Setting it rewrites a gallery that is there (FileError).
  void SetRunning(bool running);
  // The pictures of the ledger, oldest first, as last written.
  const std::vector<SavedPicture>& Ledger() const { return ledger_.pictures; }
  const std::string& Folder() const { return folder_; }
  // The path of a file in the folder.
  std::string PathOf(const std::string& name) const;

 private:
  struct Claimed {
    std::vector<std::string> pictureFiles;
    std::string png;
  };
  Claimed ClaimNames(const PictureFacts& facts);
  // The ledger as it stands in the folder now (the lock held); `carried`:
  // read from the old ledger.
  PictureLedger ReadCurrentLedger(bool& carried);
  void SetAside(const std::string& name, const std::string& why);
  // Under the folder's lock: reads the ledger again, adds `pending_` (and,
  // with `findUnlisted`, the pictures it misses) and writes it and the
  // gallery when anything was added; how many unlisted pictures it added.
  // With `rewrite`, the gallery is written again even when nothing was added
  // (when there is one).
  int UpdateLedger(bool findUnlisted = false, bool rewrite = false);
  // The pictures in the folder that `ledger` misses, each told on `report_`.
  std::vector<SavedPicture> FindUnlisted(const PictureLedger& ledger);
  std::string folder_;
  std::ostream& report_;
  PictureLedger ledger_;
  std::vector<SavedPicture> pending_;  // saved, not yet in the ledger on disk
  bool numbered_ = false;
  bool running_ = false;
  bool toldKept_ = false;  // the lines that are not records are told once
  int nextNumber_ = 1;
};

// How often a gallery page of a run that goes on reloads itself.
inline constexpr int kGalleryRefreshSeconds = 5;

// A gallery page written during a run reloads itself; the one left at its
// end does not.
enum class GalleryPage : bool { Final, Refreshing };

// A call sign as it stands in a file name: any character outside letters,
// digits and '-' made '-'.
std::string CallInName(const std::string& call);
// A PNG's name without ".png": "20261224-094512Z-pd120[-partial][_CALL]".
std::string PngStem(const std::string& stamp, const PictureFacts& facts);

// The grey picture without the columns left of `firstColumn`.
GreyPicture ColumnsFrom(const GreyPicture& picture, int firstColumn);

// "2026-12-24T09:45:12Z"
std::string IsoUtc(std::time_t t);
// A clock error rounded to whole ppm, with its sign: "+12", "-3", "0" (never
// "-0").
std::string SignedPpm(double ppm);
// An in-band SNR with its bandwidth: "24 dB (2.5 kHz)".
std::string SnrText(double snrDb);
// True for a name a gallery may link to: a plain file name (no '/', no
// scheme, no control character, not "." or "..").
bool PlainFileName(const std::string& name);
// The gallery page for `ledger` (in the order saved), newest picture first.
// A PNG or thumbnail is linked only when its name is plain and, given
// `present` (the folder's names), in the folder; else it is shown as text.
std::string GalleryHtml(const std::vector<SavedPicture>& ledger);
std::string GalleryHtml(const std::vector<SavedPicture>& ledger, const std::set<std::string>& present,
                        GalleryPage page = GalleryPage::Final);

}  // namespace quavel::monitor
