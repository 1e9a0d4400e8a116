// The output folder; see picture_store.h.
//
// The ledger is gallery.jsonl (picture_ledger.h). A folder with none but an
// old gallery.tsv has it carried over at the first save and removed once
// gallery.jsonl is written. A ledger line that is not a picture's record is
// told on the report stream (once) and written back as it stands. A ledger
// that cannot be read at all is told, renamed to gallery.jsonl.unreadable
// (-2, -3, ... when taken), never deleted, and a new one begun.
#include "app/monitor/picture_store.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "app/monitor/segment_receiver.h"
#include "app/monitor/unlisted_pictures.h"
#include "platform/commit_journal.h"
#include "platform/file_error.h"
#include "platform/files.h"
#include "store/formats/grey_picture.h"
#include "store/formats/memory_image.h"
#include "store/formats/picture_export.h"
#include "store/formats/rgb_picture.h"

namespace quavel::monitor {

namespace {

constexpr const char* kLedger = "gallery.jsonl";
constexpr const char* kOldLedger = "gallery.tsv";
constexpr const char* kGallery = "index.html";
// The page's style sheet in GalleryHtml sets pictures 240px wide, so a change of kThumbWidth has
// to be made there too.
constexpr int kThumbWidth = 240, kThumbHeight = 180;

// Formats with a fixed count of decimals, rounded by snprintf: Fixed(2.5, 1) is "2.5". Text beyond
// 63 characters is cut off.
std::string Fixed(double v, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  return text;
}

// Covers text between tags and attribute values in double quotes. A single quote passes unchanged,
// so an attribute filled from here must keep its double quotes.
std::string HtmlEscaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// "rx000123.stv" -> 123; 0 for other names.
int NumberOf(const std::string& name) {
  int number = 0;
  char rest[16] = {};
  if (name.size() < 9 || name.compare(0, 2, "rx") != 0) return 0;
  // At most six digits are read as the number and the rest must begin with the dot.
  // "rx1234567.stv" leaves "7.stv" in `rest` and so gives 0, which keeps foreign names out of the
  // numbering.
  if (std::sscanf(name.c_str() + 2, "%6d%15s", &number, rest) != 2) return 0;
  return rest[0] == '.' ? number : 0;
}

// Rounds to whole seconds before splitting, so the seconds part cannot show 60: 119.7 becomes 120
// and prints "2:00". Minutes run on past 59, so 3700 s prints "61:40".
std::string Duration(double seconds) {
  const long whole = std::lround(seconds);
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
  return text;
}

}  // namespace

std::string SnrText(double snrDb) { return Fixed(snrDb, 0) + " dB (" + Fixed(kSnrBandHz / 1000.0, 1) + " kHz)"; }

std::string IsoUtc(std::time_t t) {
  std::tm tm{};
  // gmtime_r fills the caller's own tm, where gmtime would hand out a buffer shared by the whole
  // process.
  gmtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

// A signed whole number: "+48", "-150", "0" (a clock error, a tuning offset).
std::string SignedPpm(double ppm) {
  // Rounding to an integer before choosing the sign is what keeps "-0" and "+0" away: -0.4 and 0.4
  // both become 0 and print "0".
  const long whole = std::lround(ppm);
  std::string text = whole > 0 ? "+" : "";  // appended: GCC 12 warns falsely on "+" + string
  text += std::to_string(whole);
  return text;
}

// An empty folder name becomes "." because PathOf puts a '/' after it: "" would otherwise turn
// "index.html" into "/index.html" at the root. `report` is held by reference and must outlive the
// store.
PictureStore::PictureStore(std::string folder, std::ostream& report)
    : folder_(folder.empty() ? "." : std::move(folder)), report_(report) {}

std::string PictureStore::PathOf(const std::string& name) const { return folder_ + "/" + name; }

namespace {

// Creates `path` empty when no file has that name (in any case of its
// letters): the name is then this process's. False when it is taken.
bool Claim(const std::string& path) {
  // O_EXCL below compares names as the file system does, which may tell "RX000001.STV" from
  // "rx000001.stv"; this look catches a name that differs only in case.
  if (!files::FindExisting(path).empty()) return false;
  // O_EXCL makes the test and the creation one step, so of two processes that both got past the
  // look above just one gets the file. The other sees EEXIST and is told the name is taken; any
  // other error throws.
  const int fd = files::sys::Open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (errno == EEXIST) return false;
    throw FileError("Cannot write " + path + " (" + std::strerror(errno) + ")");
  }
  files::sys::Close(fd);
  return true;
}

// Gives a claimed name back, but only while it is still the empty regular file that Claim made. A
// file that already holds data, or a link (lstat does not follow it), is left alone, so this may
// be called after a commit that got part of the way.
void Unclaim(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0) files::sys::Unlink(path.c_str());
}

std::span<const std::uint8_t> BytesOf(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

// Works byte by byte: "EA1ABC/P" becomes "EA1ABC-P", and a character of two UTF-8 bytes becomes
// two dashes. The cast is needed because isalnum is undefined for negative char values.
std::string CallInName(const std::string& call) {
  std::string name = call;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') c = '-';
  return name;
}

// The call comes last, after a '_'. CallInName leaves no '_' in it, so the last '_' of a stem with
// a call is where the call begins.
std::string PngStem(const std::string& stamp, const PictureFacts& facts) {
  std::string stem = stamp + "-" + facts.slug + (facts.partial ? "-partial" : "");
  if (facts.call) stem += "_" + CallInName(*facts.call);
  return stem;
}

// Reserves a number for the program's picture files, then a PNG name, each by creating an empty
// file. The folder must exist by now. On a throw the names claimed so far are given back.
PictureStore::Claimed PictureStore::ClaimNames(const PictureFacts& facts) {
  // The folder is read once per store, to start after the highest number in use: with rx000007.stv
  // there, the next is 8. Numbers that other monitors take later are found by Claim failing, not
  // by reading again.
  if (!numbered_) {
    std::vector<std::string> names;
    if (files::ReadNames(folder_, &names))
      for (const std::string& name : names) nextNumber_ = std::max(nextNumber_, NumberOf(name) + 1);
    numbered_ = true;
  }
  Claimed claimed;
  // The loop step runs after a success as well as after `continue`, so nextNumber_ has already
  // moved past the claimed number when the next picture comes.
  for (int tries = 0; claimed.pictureFiles.empty(); ++tries, ++nextNumber_) {
    // After a million tries every six-digit number has been tried once, so going on would only
    // repeat them.
    if (tries == 1000000) throw FileError("Cannot write " + PathOf("rx000000.stv") + " (every number is taken)");
    char base[16];
    // The remainder keeps the name at eight characters: after 999999 the count goes on at rx000000
    // and fills whatever gaps are free.
    std::snprintf(base, sizeof base, "rx%06d", nextNumber_ % 1000000);
    const std::vector<std::string> names =
        facts.fax ? std::vector<std::string>{std::string(base) + ".a", std::string(base) + ".b"}
                  : std::vector<std::string>{std::string(base) + ".stv"};
    if (!Claim(PathOf(names[0]))) continue;
    // A fax needs both names under one number. When ".b" is taken, the ".a" just made is given
    // back before the next number is tried, or an empty file would stay behind.
    if (names.size() == 2 && !Claim(PathOf(names[1]))) {
      Unclaim(PathOf(names[0]));
      continue;
    }
    claimed.pictureFiles = names;
  }
  std::tm tm{};
  gmtime_r(&facts.utc, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%SZ", &tm);
  const std::string stem = PngStem(std::string(stamp), facts);
  try {
    std::string png = stem;
    // Pictures of the same second, mode and call share a stem; the second gets "-2", the third
    // "-3". The thumbnail and grey PNG take their names from the result.
    for (int n = 2; !Claim(PathOf(png + ".png")); ++n) png = stem + "-" + std::to_string(n);
    claimed.png = png;
  } catch (const FileError&) {
    // Without a PNG name the picture cannot be saved, so its number is released before the error
    // goes on to the caller.
    for (const std::string& name : claimed.pictureFiles) Unclaim(PathOf(name));
    throw;
  }
  return claimed;
}

GreyPicture ColumnsFrom(const GreyPicture& picture, int firstColumn) {
  // Clamping keeps the width from going negative: column 16 of a 320-wide picture leaves 304
  // columns, and a column at or past the width leaves a picture of width 0.
  firstColumn = std::clamp(firstColumn, 0, picture.width);
  GreyPicture cut;
  cut.width = picture.width - firstColumn;
  cut.height = picture.height;
  cut.grey.reserve(static_cast<std::size_t>(cut.width) * static_cast<std::size_t>(cut.height));
  for (int y = 0; y < picture.height; ++y)
    for (int x = firstColumn; x < picture.width; ++x) cut.grey.push_back(picture.At(x, y));
  return cut;
}

// Runs in three steps: claim the names, stage and commit all files, then list the picture. A
// failure in the first two throws and nothing is listed; a FileError in the third is only noted in
// the result.
SavedPicture PictureStore::Save(const Banks& banks, const PictureFacts& facts, int firstColumn, const RgbImage* colour,
                                bool greyToo) {
  // Comes first because ClaimNames creates files in the folder.
  files::MakeDirectories(folder_);
  SavedPicture saved;
  saved.facts = facts;
  saved.facts.colour = colour != nullptr;
  const Claimed claimed = ClaimNames(facts);
  saved.pictureFiles = claimed.pictureFiles;
  saved.png = claimed.png + ".png";
  saved.thumbnail = claimed.png + ".thumb.png";
  if (colour && greyToo) saved.greyPng = claimed.png + ".grey.png";
  try {
    // All files of the picture staged first, then renamed into place
    // together (onto the names claimed): a failure on the way leaves none.
    const auto greyPicture = [&] {
      // `firstColumn` applies to SSTV frames only; a fax plane is shown whole. Being a lambda, the
      // grey picture is not built at all for a colour picture without `greyToo`.
      return facts.fax ? FaxPlanePicture(banks) : ColumnsFrom(SstvFramePicture(banks), firstColumn);
    };
    std::vector<files::StagedFile> staged;
    if (facts.fax) {
      // The order follows the names from ClaimNames: ".a" gets the low bank and ".b" the high one.
      staged.emplace_back(PathOf(saved.pictureFiles[0]), MemoryImageBytes(banks, kFaxBankLow));
      staged.emplace_back(PathOf(saved.pictureFiles[1]), MemoryImageBytes(banks, kFaxBankHigh));
    } else {
      staged.emplace_back(PathOf(saved.pictureFiles[0]), MemoryImageBytes(banks, kFrameBank));
    }
    if (colour) {
      staged.emplace_back(PathOf(saved.png), RgbPngBytes(PathOf(saved.png), *colour));
      staged.emplace_back(PathOf(saved.thumbnail),
                          RgbPngBytes(PathOf(saved.thumbnail), FitRgbInto(*colour, kThumbWidth, kThumbHeight)));
      if (greyToo) staged.emplace_back(PathOf(saved.greyPng), GreyPngBytes(PathOf(saved.greyPng), greyPicture()));
    } else {
      const GreyPicture picture = greyPicture();
      // The smaller of the two ratios makes both sides fit the box and keeps the proportions. For
      // 320x256 the ratios are 0.75 and 0.703125, so the thumbnail is 225x180.
      const double scale = std::min(static_cast<double>(kThumbWidth) / picture.width,
                                    static_cast<double>(kThumbHeight) / picture.height);
      const GreyPicture thumbnail =
          FitIntoBox(picture, static_cast<int>(picture.width * scale), static_cast<int>(picture.height * scale), 0);
      staged.emplace_back(PathOf(saved.png), GreyPngBytes(PathOf(saved.png), picture));
      staged.emplace_back(PathOf(saved.thumbnail), GreyPngBytes(PathOf(saved.thumbnail), thumbnail));
    }
    files::CommitStaged(staged);
  } catch (...) {
    // Only the picture files and the PNG were created by claiming, so only these need giving back;
    // the thumbnail and grey names were never made as empty files.
    for (const std::string& name : saved.pictureFiles) Unclaim(PathOf(name));
    Unclaim(PathOf(saved.png));
    throw;
  }
  // The picture is saved; a gallery that cannot be written now lists it the
  // next time it is.
  pending_.push_back(saved);
  try {
    UpdateLedger();
  } catch (const FileError& error) {
    // Set after the copy went into `pending_`, so the error reaches the caller but not the record
    // that is listed later.
    saved.galleryError = error.what();
  }
  return saved;
}

int PictureStore::ListUnlisted() {
  std::vector<std::string> names;
  // The names themselves are not used here: reading them tests that the folder is there, so that
  // UpdateLedger does not throw on a missing one.
  if (!files::ReadNames(folder_, &names)) return 0;
  // During a run an existing gallery is rewritten even when nothing was found, so that the page
  // carries the reload tag.
  return UpdateLedger(true, running_);
}

void PictureStore::SetRunning(bool running) {
  // Must be set before UpdateLedger, which picks the page with or without the reload from it. The
  // same call also lists pictures still waiting in `pending_`.
  running_ = running;
  std::vector<std::string> names;
  if (files::ReadNames(folder_, &names)) UpdateLedger(false, true);
}

std::vector<SavedPicture> PictureStore::FindUnlisted(const PictureLedger& ledger) {
  std::vector<std::string> names;
  files::ReadNames(folder_, &names);
  std::vector<FolderFile> present;
  for (const std::string& name : names) {
    struct stat st {};
    // Only regular files count: lstat leaves links unfollowed, and a file that vanished since the
    // names were read is passed over.
    if (::lstat(PathOf(name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    present.push_back({name, static_cast<std::int64_t>(st.st_size),
                       static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) * 1e-9});
  }
  std::vector<SavedPicture> found = UnlistedPictures(present, ledger);
  for (const SavedPicture& p : found) {
    std::string named;
    for (const std::string& name : p.pictureFiles) named += (named.empty() ? "" : " and ") + PathOf(name);
    report_ << "quavel-monitor: " << named << (p.pictureFiles.size() > 1 ? " were" : " was")
            << " saved but not listed; now in the gallery\n";
  }
  return found;
}

// `name` is a full path. The rename keeps the unreadable ledger under the first free name:
// ".unreadable", then ".unreadable-2" and so on.
void PictureStore::SetAside(const std::string& name, const std::string& why) {
  std::string aside = name + ".unreadable";
  for (int n = 2; !files::FindExisting(aside).empty(); ++n) aside = name + ".unreadable-" + std::to_string(n);
  // Throwing here stops the update before anything is written, so a ledger that could be neither
  // read nor moved is not replaced by a new one.
  if (files::sys::Rename(name.c_str(), aside.c_str()) != 0)
    throw FileError(why + "; it cannot be set aside either (" + std::strerror(errno) + ")");
  report_ << "quavel-monitor: " << why << "; it is set aside as " << aside << " and a new ledger begun\n";
}

PictureLedger PictureStore::ReadCurrentLedger(bool& carried) {
  // A failure to read and a FileError from the parser end alike: the file is set aside and the
  // update goes on from an empty ledger.
  const auto read = [&](const std::string& path, PictureLedger (*parse)(const std::string&)) {
    try {
      const std::vector<std::uint8_t> bytes = files::ReadFile(path);
      return parse(std::string(bytes.begin(), bytes.end()));
    } catch (const FileError& error) {
      SetAside(path, error.what());
      return PictureLedger{};
    }
  };
  std::string from = PathOf(kLedger);
  PictureLedger ledger;
  carried = false;
  if (!files::FindExisting(from).empty()) {
    ledger = read(from, ReadLedger);
  } else if (from = PathOf(kOldLedger); !files::FindExisting(from).empty()) {
    ledger = read(from, ReadOldLedger);
    carried = true;
  }
  // The ledger is read again at every update, so without this flag the same lines would be told
  // after each picture.
  if (!toldKept_)
    for (const int number : ledger.keptLineNumbers)
      report_ << "quavel-monitor: " << from << " line " << number
              << (carried ? " does not parse" : " is not a picture's record")
              << "; it is kept as it stands and left out of the gallery\n";
  toldKept_ = true;
  return ledger;
}

// Reads, merges and writes under one lock, so a record that another monitor added since our last
// write is in what we write back. `lock` must live to the end of the function.
int PictureStore::UpdateLedger(bool findUnlisted, bool rewrite) {
  const files::DirectoryLock lock(folder_);
  // A folder we may write in but not read cannot be locked: the ledger is
  // written unlocked there, as it always could be.
  if (!lock.Held() && errno != EACCES)
    throw FileError("Cannot write " + PathOf(kLedger) + " (" + std::strerror(errno) + ")");
  bool carried = false;
  PictureLedger ledger = ReadCurrentLedger(carried);
  const std::vector<SavedPicture> found = findUnlisted ? FindUnlisted(ledger) : std::vector<SavedPicture>();
  const bool added = !found.empty() || !pending_.empty();
  // Leaves early without touching the disk or `ledger_`, so Ledger() keeps the state of the last
  // write. A rewrite alone never creates a gallery where there is none.
  if (!added && !(rewrite && !files::FindExisting(PathOf(kGallery)).empty())) return 0;
  // Goes in before the pending pictures, so that one of ours just found by its files is met by the
  // search below and replaced, not listed twice.
  ledger.pictures.insert(ledger.pictures.end(), found.begin(), found.end());
  // A picture of ours that another monitor listed from its files alone gets
  // its full record in place of that one.
  for (const SavedPicture& p : pending_) {
    const auto same = std::find_if(ledger.pictures.begin(), ledger.pictures.end(), [&](const SavedPicture& q) {
      return q.facts.recovered && q.pictureFiles == p.pictureFiles;
    });
    if (same != ledger.pictures.end()) *same = p;
    else ledger.pictures.push_back(p);
  }
  std::vector<std::string> names;
  files::ReadNames(folder_, &names);
  const std::set<std::string> present(names.begin(), names.end());
  // A rewrite for the reload tag alone leaves the ledger file as it is.
  if (added) files::WriteFileAtomic(PathOf(kLedger), BytesOf(LedgerText(ledger)));
  // Cleared only once the ledger is written. If that write throws, the pictures wait for the next
  // update; if the gallery write below throws, they are already in the ledger and must not be
  // added again.
  pending_.clear();
  ledger_ = std::move(ledger);
  files::WriteFileAtomic(
      PathOf(kGallery),
      BytesOf(GalleryHtml(ledger_.pictures, present, running_ ? GalleryPage::Refreshing : GalleryPage::Final)));
  // When nothing was added no new ledger was written, so the old one is still the only copy and
  // has to stay.
  if (!carried || !added) return static_cast<int>(found.size());
  // Every line of the old ledger is in the new one, which is read from now
  // on; an old ledger that cannot be removed is only left unread.
  try {
    files::DeleteFile(PathOf(kOldLedger));
  } catch (const FileError&) {}
  return static_cast<int>(found.size());
}

bool PlainFileName(const std::string& name) {
  // Refusing ':' rules out any scheme such as "javascript:", and refusing both slashes keeps a
  // link inside the folder.
  if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\:") != std::string::npos) return false;
  // The cast matters where char is signed: bytes of UTF-8 letters would be negative there and
  // count as control characters.
  return std::none_of(name.begin(), name.end(),
                      [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

namespace {

// The picture, or its name as text where it may not be linked.
std::string PictureHtml(const SavedPicture& p, const std::set<std::string>& present) {
  const auto linkable = [&](const std::string& name) { return PlainFileName(name) && present.count(name) > 0; };
  const PictureFacts& f = p.facts;
  // Falls back in steps: no usable PNG gives its name as text, or nothing if it has none; a PNG
  // without a thumbnail gives a text link; with both, the thumbnail links to the PNG.
  if (!linkable(p.png)) return p.png.empty() ? std::string() : "<p>" + HtmlEscaped(p.png) + "</p>\n";
  if (!linkable(p.thumbnail)) return "<a href=\"" + HtmlEscaped(p.png) + "\">" + HtmlEscaped(p.png) + "</a>\n";
  return "<a href=\"" + HtmlEscaped(p.png) + "\"><img src=\"" + HtmlEscaped(p.thumbnail) + "\" alt=\"" +
         HtmlEscaped(f.mode) + " " + IsoUtc(f.utc) + "\"></a>\n";
}

// The clock error, or the sender's own line period where it is too far from
// the mode's to be one.
std::string ClockText(const PictureFacts& f) {
  // The sender's line period wins over a ppm value when both are set. A recovered record was made
  // from files alone, so its clock is "not known", while "not fitted" is for a picture that was
  // received here without a clock result.
  if (f.senderLineMs) return "sender's timing differs from the mode's (line " + Fixed(*f.senderLineMs, 2) + " ms)";
  if (f.clockPpm) return SignedPpm(*f.clockPpm) + " ppm";
  return f.recovered ? "not known" : "not fitted";
}

// One picture's entry of the gallery.
std::string EntryHtml(const SavedPicture& p, const std::set<std::string>& present) {
  const PictureFacts& f = p.facts;
  const std::string unknown = "not known";
  std::string files;
  for (const std::string& name : p.pictureFiles) {
    if (!files.empty()) files += ' ';
    // The program's own picture files are listed as text, never linked; only the grey PNG below
    // may get a link.
    files += HtmlEscaped(name);
  }
  std::string html = std::string("<div class=\"picture") + (f.partial ? " partial" : "") + "\">\n";
  html += PictureHtml(p, present) + "<dl>\n";
  html += "<dt>time</dt><dd>" + IsoUtc(f.utc) + "</dd>\n";
  html += "<dt>mode</dt><dd>" + (f.mode.empty() ? unknown : HtmlEscaped(f.mode)) + (f.partial ? " (partial)" : "") +
          "</dd>\n";
  // A recovered record has no measured duration or SNR; printing the fields would show values
  // nobody measured.
  html += "<dt>duration</dt><dd>" + (f.recovered ? unknown : Duration(f.durationS)) + "</dd>\n";
  html += "<dt>clock</dt><dd>" + ClockText(f) + "</dd>\n";
  html += "<dt>in-band SNR</dt><dd>" + (f.recovered ? unknown : SnrText(f.snrDb)) + "</dd>\n";
  if (f.tuningHz) html += "<dt>tuned</dt><dd>" + SignedPpm(*f.tuningHz) + " Hz</dd>\n";
  if (f.call) html += "<dt>FSK ID</dt><dd class=\"call\">" + HtmlEscaped(*f.call) + "</dd>\n";
  if (!p.greyPng.empty()) {
    // The same test as in PictureHtml: a link needs a plain name that is in the folder.
    const bool linked = PlainFileName(p.greyPng) && present.count(p.greyPng) > 0;
    files += (files.empty() ? "" : " ") + (linked ? "<a href=\"" + HtmlEscaped(p.greyPng) + "\">" : std::string()) +
             HtmlEscaped(p.greyPng) + (linked ? "</a>" : "");
  }
  html += "<dt>files</dt><dd>" + files + "</dd>\n</dl>\n</div>\n";
  return html;
}

}  // namespace

std::string GalleryHtml(const std::vector<SavedPicture>& ledger) {
  std::set<std::string> present;
  // Without a listing of the folder, each PNG and thumbnail named in the ledger counts as present,
  // so only the test for a plain name can stop a link.
  for (const SavedPicture& p : ledger) present.insert({p.png, p.thumbnail});
  return GalleryHtml(ledger, present);
}

std::string GalleryHtml(const std::vector<SavedPicture>& ledger, const std::set<std::string>& present,
                        GalleryPage page) {
  std::string html = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  if (page == GalleryPage::Refreshing)
    html += "<meta http-equiv=\"refresh\" content=\"" + std::to_string(kGalleryRefreshSeconds) + "\">\n";
  html +=
      "<title>Received pictures</title>\n<style>\n"
      "body { font-family: sans-serif; background: #1e1e1e; color: #e8e8e8; margin: 16px; }\n"
      "h1 { font-size: 20px; }\n"
      ".picture { display: inline-block; vertical-align: top; margin: 0 12px 12px 0; padding: 8px;"
      " background: #2c2c2c; border: 2px solid #2c2c2c; }\n"
      ".picture.partial { border-color: #c8781e; }\n"
      ".picture img { display: block; width: 240px; image-rendering: pixelated; }\n"
      ".picture dl { margin: 6px 0 0; font-size: 13px; display: grid; grid-template-columns: auto auto;"
      " gap: 1px 8px; }\n"
      ".picture dt { color: #a0a0a0; }\n.picture dd { margin: 0; }\n"
      ".picture dd.call { font-weight: bold; }\n.picture a { color: #9cc8ff; }\n"
      "</style>\n</head>\n<body>\n<h1>Received pictures</h1>\n";
  html +=
      "<p>" + std::to_string(ledger.size()) + (ledger.size() == 1 ? " picture" : " pictures") + ", newest first.</p>\n";
  // Newest first by the time the picture began; of equal times the one saved
  // later first.
  std::vector<const SavedPicture*> order;
  // Starting from the reversed ledger and sorting stably is what puts the later saved first among
  // equal times. Saved A 10:00, B 10:05, C 10:05, the page shows C, B, A. The pointers lead into
  // `ledger`, which must not change until the loop below is done.
  for (auto it = ledger.rbegin(); it != ledger.rend(); ++it) order.push_back(&*it);
  std::stable_sort(order.begin(), order.end(),
                   [](const SavedPicture* a, const SavedPicture* b) { return a->facts.utc > b->facts.utc; });
  for (const SavedPicture* picture : order) html += EntryHtml(*picture, present);
  html += "</body>\n</html>\n";
  return html;
}

}  // namespace quavel::monitor
