// The output folder; see picture_store.h.
//
// The ledger is gallery.jsonl (picture_ledger.h). A folder with none but an
// old gallery.tsv has it carried over at the first save and removed once
// gallery.jsonl is written. A ledger line that is not a picture's record is
// told on the report stream and written back as it stands.
#include "app/monitor/picture_store.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "platform/file_error.h"
#include "platform/files.h"
#include "store/formats/grey_picture.h"
#include "store/formats/memory_image.h"
#include "store/formats/picture_export.h"

namespace quavel::monitor {

namespace {

constexpr const char* kLedger = "gallery.jsonl";
constexpr const char* kOldLedger = "gallery.tsv";
constexpr const char* kGallery = "index.html";
constexpr int kThumbWidth = 240, kThumbHeight = 180;

std::string Fixed(double v, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  return text;
}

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
  if (std::sscanf(name.c_str() + 2, "%6d%15s", &number, rest) != 2) return 0;
  return rest[0] == '.' ? number : 0;
}

std::string Duration(double seconds) {
  const long whole = std::lround(seconds);
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
  return text;
}

}  // namespace

std::string IsoUtc(std::time_t t) {
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

std::string SignedPpm(double ppm) {
  const long whole = std::lround(ppm);
  std::string text = whole > 0 ? "+" : "";  // appended: GCC 12 warns falsely on "+" + string
  text += std::to_string(whole);
  return text;
}

PictureStore::PictureStore(std::string folder, std::ostream& report)
    : folder_(folder.empty() ? "." : std::move(folder)), report_(report) {}

std::string PictureStore::PathOf(const std::string& name) const { return folder_ + "/" + name; }

void PictureStore::LoadLedger() {
  if (loaded_) return;
  std::vector<std::string> names;
  if (files::ReadNames(folder_, &names))
    for (const std::string& name : names) nextNumber_ = std::max(nextNumber_, NumberOf(name) + 1);
  const auto read = [&](const char* name) {
    const std::vector<std::uint8_t> bytes = files::ReadFile(PathOf(name));
    return std::string(bytes.begin(), bytes.end());
  };
  const char* from = kLedger;
  if (!files::FindExisting(PathOf(kLedger)).empty()) {
    ledger_ = ReadLedger(read(kLedger));
  } else if (!files::FindExisting(PathOf(kOldLedger)).empty()) {
    ledger_ = ReadOldLedger(read(kOldLedger));
    from = kOldLedger;
    carriedOver_ = true;
  }
  for (const int number : ledger_.keptLineNumbers)
    report_ << "quavel-monitor: " << PathOf(from) << " line " << number
            << (carriedOver_ ? " does not parse" : " is not a picture's record")
            << "; it is kept as it stands and left out of the gallery\n";
  loaded_ = true;
}

SavedPicture PictureStore::Save(const Banks& banks, const PictureFacts& facts) {
  files::MakeDirectories(folder_);
  LoadLedger();
  SavedPicture saved;
  saved.facts = facts;
  char base[16];
  std::snprintf(base, sizeof base, "rx%06d", nextNumber_ % 1000000);
  std::tm tm{};
  gmtime_r(&facts.utc, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%SZ", &tm);
  const std::string stem = std::string(stamp) + "-" + facts.slug + (facts.partial ? "-partial" : "");
  std::string png = stem;
  for (int n = 2; !files::FindExisting(PathOf(png + ".png")).empty(); ++n) png = stem + "-" + std::to_string(n);
  saved.png = png + ".png";
  saved.thumbnail = png + ".thumb.png";

  // All files of the picture staged first, then renamed into place together:
  // a failure on the way leaves none of them.
  const GreyPicture picture = facts.fax ? FaxPlanePicture(banks) : SstvFramePicture(banks);
  const double scale =
      std::min(static_cast<double>(kThumbWidth) / picture.width, static_cast<double>(kThumbHeight) / picture.height);
  const GreyPicture thumbnail =
      FitIntoBox(picture, static_cast<int>(picture.width * scale), static_cast<int>(picture.height * scale), 0);
  std::vector<files::StagedFile> staged;
  if (facts.fax) {
    saved.pictureFiles = {std::string(base) + ".a", std::string(base) + ".b"};
    staged.emplace_back(PathOf(saved.pictureFiles[0]), MemoryImageBytes(banks, kFaxBankLow));
    staged.emplace_back(PathOf(saved.pictureFiles[1]), MemoryImageBytes(banks, kFaxBankHigh));
  } else {
    saved.pictureFiles = {std::string(base) + ".stv"};
    staged.emplace_back(PathOf(saved.pictureFiles[0]), MemoryImageBytes(banks, kFrameBank));
  }
  staged.emplace_back(PathOf(saved.png), GreyPngBytes(PathOf(saved.png), picture));
  staged.emplace_back(PathOf(saved.thumbnail), GreyPngBytes(PathOf(saved.thumbnail), thumbnail));
  files::CommitStaged(staged);
  ++nextNumber_;
  // The picture is saved; a gallery that cannot be written now lists it the
  // next time it is.
  ledger_.pictures.push_back(saved);
  try {
    WriteLedgerAndGallery();
  } catch (const FileError& error) {
    saved.galleryError = error.what();
  }
  return saved;
}

void PictureStore::WriteLedgerAndGallery() {
  const std::string text = LedgerText(ledger_);
  const std::string html = GalleryHtml(ledger_.pictures);
  std::array<files::StagedFile, 2> staged{
      files::StagedFile(PathOf(kLedger), std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())),
      files::StagedFile(PathOf(kGallery), std::span(reinterpret_cast<const std::uint8_t*>(html.data()), html.size())),
  };
  files::CommitStaged(staged);
  if (!carriedOver_) return;
  // Every line of the old ledger is in the new one, which is read from now
  // on; an old ledger that cannot be removed is only left unread.
  carriedOver_ = false;
  try {
    files::DeleteFile(PathOf(kOldLedger));
  } catch (const FileError&) {}
}

std::string GalleryHtml(const std::vector<SavedPicture>& ledger) {
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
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
      "</style>\n</head>\n<body>\n<h1>Received pictures</h1>\n";
  html +=
      "<p>" + std::to_string(ledger.size()) + (ledger.size() == 1 ? " picture" : " pictures") + ", newest first.</p>\n";
  // Newest first by the time the picture began; of equal times the one saved
  // later first.
  std::vector<const SavedPicture*> order;
  for (auto it = ledger.rbegin(); it != ledger.rend(); ++it) order.push_back(&*it);
  std::stable_sort(order.begin(), order.end(),
                   [](const SavedPicture* a, const SavedPicture* b) { return a->facts.utc > b->facts.utc; });
  for (const SavedPicture* picture : order) {
    const SavedPicture& p = *picture;
    const PictureFacts& f = p.facts;
    std::string files;
    for (const std::string& name : p.pictureFiles) {
      if (!files.empty()) files += ' ';
      files += HtmlEscaped(name);
    }
    html += std::string("<div class=\"picture") + (f.partial ? " partial" : "") + "\">\n";
    html += "<a href=\"" + HtmlEscaped(p.png) + "\"><img src=\"" + HtmlEscaped(p.thumbnail) + "\" alt=\"" +
            HtmlEscaped(f.mode) + " " + IsoUtc(f.utc) + "\"></a>\n<dl>\n";
    html += "<dt>time</dt><dd>" + IsoUtc(f.utc) + "</dd>\n";
    html += "<dt>mode</dt><dd>" + HtmlEscaped(f.mode) + (f.partial ? " (partial)" : "") + "</dd>\n";
    html += "<dt>duration</dt><dd>" + Duration(f.durationS) + "</dd>\n";
    html +=
        "<dt>clock</dt><dd>" + (f.clockPpm ? SignedPpm(*f.clockPpm) + " ppm" : std::string("not fitted")) + "</dd>\n";
    html += "<dt>SNR</dt><dd>" + Fixed(f.snrDb, 0) + " dB</dd>\n";
    html += "<dt>files</dt><dd>" + files + "</dd>\n</dl>\n</div>\n";
  }
  html += "</body>\n</html>\n";
  return html;
}

}  // namespace quavel::monitor
