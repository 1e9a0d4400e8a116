// The output folder; see picture_store.h.
//
// Ledger "gallery.tsv", one picture a line, tab-separated:
//   utc  offset_s  mode  slug  fax(0/1)  duration_s  ppm(or -)  snr_db  partial(0/1)  png  thumbnail  files(,)
#include "app/monitor/picture_store.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "platform/file_error.h"
#include "platform/files.h"
#include "store/formats/grey_picture.h"
#include "store/formats/memory_image.h"
#include "store/formats/picture_export.h"

namespace quavel::monitor {

namespace {

constexpr const char* kLedger = "gallery.tsv";
constexpr const char* kGallery = "index.html";
constexpr int kThumbWidth = 240, kThumbHeight = 180;

std::string Fixed(double v, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  return text;
}

std::vector<std::string> Split(const std::string& line, char by) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(line);
  while (std::getline(in, part, by)) parts.push_back(part);
  if (!line.empty() && line.back() == by) parts.emplace_back();
  return parts;
}

std::string NoTabs(std::string text) {
  for (char& c : text)
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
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

PictureStore::PictureStore(std::string folder) : folder_(folder.empty() ? "." : std::move(folder)) {}

std::string PictureStore::PathOf(const std::string& name) const { return folder_ + "/" + name; }

void PictureStore::MakeFolder() {
  std::error_code ec;
  std::filesystem::create_directories(folder_, ec);
  if (ec || !std::filesystem::is_directory(folder_, ec))
    throw FileError("Cannot make the folder " + folder_ + (ec ? " (" + ec.message() + ")" : ""));
}

void PictureStore::LoadLedger() {
  if (loaded_) return;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder_, ec))
    nextNumber_ = std::max(nextNumber_, NumberOf(entry.path().filename().string()) + 1);
  if (!files::FindExisting(PathOf(kLedger)).empty()) {
    const std::vector<std::uint8_t> bytes = files::ReadFile(PathOf(kLedger));
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    std::string line;
    while (std::getline(in, line)) {
      const std::vector<std::string> f = Split(line, '\t');
      if (f.size() != 12) continue;
      SavedPicture p;
      struct tm tm {};
      if (!strptime(f[0].c_str(), "%Y-%m-%dT%H:%M:%SZ", &tm)) continue;
      p.facts.utc = timegm(&tm);
      p.facts.offsetS = std::atof(f[1].c_str());
      p.facts.mode = f[2];
      p.facts.slug = f[3];
      p.facts.fax = f[4] == "1";
      p.facts.durationS = std::atof(f[5].c_str());
      if (f[6] != "-") p.facts.clockPpm = std::atof(f[6].c_str());
      p.facts.snrDb = std::atof(f[7].c_str());
      p.facts.partial = f[8] == "1";
      p.png = f[9];
      p.thumbnail = f[10];
      p.pictureFiles = Split(f[11], ',');
      ledger_.push_back(std::move(p));
    }
  }
  loaded_ = true;
}

SavedPicture PictureStore::Save(const Banks& banks, const PictureFacts& facts) {
  MakeFolder();
  LoadLedger();
  SavedPicture saved;
  saved.facts = facts;
  char base[16];
  std::snprintf(base, sizeof base, "rx%06d", nextNumber_ % 1000000);
  std::tm tm{};
  gmtime_r(&facts.utc, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%SZ", &tm);
  std::string png = std::string(stamp) + "-" + facts.slug + (facts.partial ? "-partial" : "");
  for (int n = 2; std::filesystem::exists(PathOf(png + ".png")); ++n)
    png = std::string(stamp) + "-" + facts.slug + (facts.partial ? "-partial" : "") + "-" + std::to_string(n);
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
  ledger_.push_back(saved);
  try {
    WriteLedgerAndGallery(ledger_);
  } catch (const FileError& error) {
    saved.galleryError = error.what();
  }
  return saved;
}

void PictureStore::WriteLedgerAndGallery(const std::vector<SavedPicture>& ledger) {
  std::string text;
  for (const SavedPicture& p : ledger) {
    std::string files;
    for (const std::string& f : p.pictureFiles) {
      if (!files.empty()) files += ',';
      files += f;
    }
    text += IsoUtc(p.facts.utc) + "\t" + Fixed(p.facts.offsetS, 3) + "\t" + NoTabs(p.facts.mode) + "\t" +
            NoTabs(p.facts.slug) + "\t" + (p.facts.fax ? "1" : "0") + "\t" + Fixed(p.facts.durationS, 3) + "\t" +
            (p.facts.clockPpm ? Fixed(*p.facts.clockPpm, 1) : "-") + "\t" + Fixed(p.facts.snrDb, 1) + "\t" +
            (p.facts.partial ? "1" : "0") + "\t" + p.png + "\t" + p.thumbnail + "\t" + files + "\n";
  }
  const std::string html = GalleryHtml(ledger);
  std::array<files::StagedFile, 2> staged{
      files::StagedFile(PathOf(kLedger), std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())),
      files::StagedFile(PathOf(kGallery), std::span(reinterpret_cast<const std::uint8_t*>(html.data()), html.size())),
  };
  files::CommitStaged(staged);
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
