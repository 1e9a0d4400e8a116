// The output folder; see picture_store.h.
//
// Ledger "gallery.jsonl", one picture a line, a JSON object with named
// fields: utc ("2026-12-24T09:45:12Z"), offset_s, mode, slug, fax,
// duration_s, clock_ppm (left out when not fitted), snr_db, partial, png,
// thumbnail, files (["rx000001.stv"]). A line that is not such a record is
// told and written back as it stands, never dropped.
//
// A folder kept before has "gallery.tsv" instead, one picture a line,
// tab-separated: utc offset_s mode slug fax(0/1) duration_s ppm(or -) snr_db
// partial(0/1) png thumbnail files(,). It is read once when there is no
// gallery.jsonl: each line becomes a record (one that does not parse is
// told and kept as {"tsv": "the line"}), and it is removed once the new
// ledger is written.
#include "app/monitor/picture_store.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/file_error.h"
#include "platform/files.h"
#include "store/formats/grey_picture.h"
#include "store/formats/memory_image.h"
#include "store/formats/picture_export.h"

namespace quavel::monitor {

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kLedger = "gallery.jsonl";
constexpr const char* kOldLedger = "gallery.tsv";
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

// The lines of a file, empty ones left out.
std::vector<std::string> LinesOf(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::string> lines;
  for (std::string& line : Split(std::string(bytes.begin(), bytes.end()), '\n'))
    if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

std::optional<std::time_t> ParseUtc(const std::string& text) {
  std::tm tm{};
  const char* end = strptime(text.c_str(), "%Y-%m-%dT%H:%M:%SZ", &tm);
  if (end == nullptr || *end != '\0') return std::nullopt;
  return timegm(&tm);
}

// A decimal number (a sign in front allowed) and nothing else.
std::optional<double> ParseNumber(const std::string& text) {
  double value = 0;
  const char* from = text.data() + (text.starts_with('+') ? 1 : 0);
  const auto [end, error] = std::from_chars(from, text.data() + text.size(), value);
  if (from == text.data() + text.size() || error != std::errc{} || end != text.data() + text.size())
    return std::nullopt;
  return value;
}

std::optional<bool> ParseZeroOne(const std::string& text) {
  if (text == "0" || text == "1") return text == "1";
  return std::nullopt;
}

// Written as 0 where not finite: the library would write null, which no
// reader takes for a number.
double Finite(double v) { return std::isfinite(v) ? v : 0.0; }

std::string Dumped(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

Json RecordOf(const SavedPicture& p) {
  const PictureFacts& f = p.facts;
  Json record{{"utc", IsoUtc(f.utc)},  {"offset_s", Finite(f.offsetS)}, {"mode", f.mode}, {"slug", f.slug},
              {"fax", f.fax},          {"duration_s", Finite(f.durationS)}};
  if (f.clockPpm) record["clock_ppm"] = Finite(*f.clockPpm);
  record["snr_db"] = Finite(f.snrDb);
  record["partial"] = f.partial;
  record["png"] = p.png;
  record["thumbnail"] = p.thumbnail;
  record["files"] = p.pictureFiles;
  return record;
}

// The picture of a ledger record; nullopt when a field is missing or of
// another kind.
std::optional<SavedPicture> PictureOf(const Json& record) {
  try {
    SavedPicture p;
    const auto utc = ParseUtc(record.at("utc").get<std::string>());
    if (!utc) return std::nullopt;
    p.facts.utc = *utc;
    p.facts.offsetS = record.at("offset_s").get<double>();
    p.facts.mode = record.at("mode").get<std::string>();
    p.facts.slug = record.at("slug").get<std::string>();
    p.facts.fax = record.at("fax").get<bool>();
    p.facts.durationS = record.at("duration_s").get<double>();
    if (record.contains("clock_ppm")) p.facts.clockPpm = record.at("clock_ppm").get<double>();
    p.facts.snrDb = record.at("snr_db").get<double>();
    p.facts.partial = record.at("partial").get<bool>();
    p.png = record.at("png").get<std::string>();
    p.thumbnail = record.at("thumbnail").get<std::string>();
    p.pictureFiles = record.at("files").get<std::vector<std::string>>();
    return p;
  } catch (const Json::exception&) {
    return std::nullopt;
  }
}

// The picture of a line of the old tab-separated ledger; nullopt when it
// does not parse.
std::optional<SavedPicture> PictureOfOldLine(const std::string& line) {
  const std::vector<std::string> f = Split(line, '\t');
  if (f.size() != 12) return std::nullopt;
  const auto utc = ParseUtc(f[0]);
  const auto offset = ParseNumber(f[1]), duration = ParseNumber(f[5]), snr = ParseNumber(f[7]);
  const auto ppm = f[6] == "-" ? std::optional<double>() : ParseNumber(f[6]);
  const auto fax = ParseZeroOne(f[4]), partial = ParseZeroOne(f[8]);
  if (!utc || !offset || !duration || !snr || !fax || !partial || (f[6] != "-" && !ppm)) return std::nullopt;
  SavedPicture p;
  p.facts = PictureFacts{*utc, *offset, f[2], f[3], *fax, *duration, ppm, *snr, *partial};
  p.png = f[9];
  p.thumbnail = f[10];
  p.pictureFiles = Split(f[11], ',');
  return p;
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
  if (!files::FindExisting(PathOf(kLedger)).empty()) {
    ReadLedger();
  } else if (!files::FindExisting(PathOf(kOldLedger)).empty()) {
    CarryOverOldLedger();
  }
  loaded_ = true;
}

void PictureStore::ReadLedger() {
  int number = 0;
  for (std::string& line : LinesOf(files::ReadFile(PathOf(kLedger)))) {
    ++number;
    const Json record = Json::parse(line, nullptr, false);
    if (auto picture = record.is_discarded() ? std::nullopt : PictureOf(record)) {
      ledger_.push_back(std::move(*picture));
      continue;
    }
    report_ << "quavel-monitor: " << PathOf(kLedger) << " line " << number
            << " is not a picture's record; it is kept as it stands and left out of the gallery\n";
    keptLines_.push_back(std::move(line));
  }
}

void PictureStore::CarryOverOldLedger() {
  int number = 0;
  for (const std::string& line : LinesOf(files::ReadFile(PathOf(kOldLedger)))) {
    ++number;
    if (auto picture = PictureOfOldLine(line)) {
      ledger_.push_back(std::move(*picture));
      continue;
    }
    report_ << "quavel-monitor: " << PathOf(kOldLedger) << " line " << number << " does not parse; it is kept in "
            << kLedger << " as it stands and left out of the gallery\n";
    keptLines_.push_back(Dumped(Json{{"tsv", line}}));
  }
  carriedOver_ = true;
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
  ledger_.push_back(saved);
  try {
    WriteLedgerAndGallery();
  } catch (const FileError& error) {
    saved.galleryError = error.what();
  }
  return saved;
}

void PictureStore::WriteLedgerAndGallery() {
  std::string text;
  for (const std::string& line : keptLines_) text += line + "\n";
  for (const SavedPicture& p : ledger_) text += Dumped(RecordOf(p)) + "\n";
  const std::string html = GalleryHtml(ledger_);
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
  } catch (const FileError&) {
  }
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
