// The ledger's text; see picture_ledger.h.
#include "app/monitor/picture_ledger.h"

#include <charconv>
#include <cmath>
#include <ctime>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/monitor/picture_store.h"

namespace quavel::monitor {

namespace {

using Json = nlohmann::ordered_json;

// Empty fields between separators are kept, so positions hold: "a,,b" gives "a", "" and "b". An
// empty line gives no parts at all, not one empty part.
std::vector<std::string> Split(const std::string& line, char by) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(line);
  while (std::getline(in, part, by)) parts.push_back(part);
  // getline reports nothing after a final separator, so the empty last field is added here: "a,b,"
  // gives three parts. Without it, an old ledger line whose files field is empty would come out
  // one field short of twelve and be refused.
  if (!line.empty() && line.back() == by) parts.emplace_back();
  return parts;
}

// The lines of a file, empty ones left out.
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  for (std::string& line : Split(text, '\n'))
    if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

std::optional<std::time_t> ParseUtc(const std::string& text) {
  std::tm tm{};
  // strptime returns where it stopped reading, so anything left after the Z refuses the text.
  const char* end = strptime(text.c_str(), "%Y-%m-%dT%H:%M:%SZ", &tm);
  if (end == nullptr || *end != '\0') return std::nullopt;
  // timegm takes the fields as UTC; mktime would shift them by the machine's time zone.
  return timegm(&tm);
}

// A decimal number (a sign in front allowed) and nothing else.
std::optional<double> ParseNumber(const std::string& text) {
  double value = 0;
  // from_chars takes a leading minus but not a plus, so the plus is stepped over: "+3.5" is read
  // from the 3.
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

// Indent -1 puts the whole value on one line, and line breaks inside strings are escaped, so a
// record can't spill over into a second line. The replace handler substitutes bytes that aren't
// valid UTF-8, where the default would throw.
std::string Dumped(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Fields come out in the order they are added, as the JSON type is the ordered one. An optional
// field is left out rather than written as null, because PictureOf refuses a record whose field is
// present with the wrong kind. A field added here needs its counterpart there, or it is lost at
// the next read and write.
Json RecordOf(const SavedPicture& p) {
  const PictureFacts& f = p.facts;
  Json record{{"utc", IsoUtc(f.utc)}, {"offset_s", Finite(f.offsetS)},    {"mode", f.mode}, {"slug", f.slug},
              {"fax", f.fax},         {"duration_s", Finite(f.durationS)}};
  if (f.clockPpm) record["clock_ppm"] = Finite(*f.clockPpm);
  if (f.senderLineMs) record["line_ms"] = Finite(*f.senderLineMs);
  record["snr_db"] = Finite(f.snrDb);
  if (f.tuningHz) record["tuning_hz"] = Finite(*f.tuningHz);
  record["partial"] = f.partial;
  if (f.call) record["call"] = *f.call;
  if (f.colour) record["colour"] = true;
  record["png"] = p.png;
  record["thumbnail"] = p.thumbnail;
  if (!p.greyPng.empty()) record["grey_png"] = p.greyPng;
  record["files"] = p.pictureFiles;
  if (f.recovered) record["recovered"] = true;
  return record;
}

// The picture of a ledger record; nullopt when a field is missing or of
// another kind.
std::optional<SavedPicture> PictureOf(const Json& record) {
  // A missing field makes at() throw and a wrong kind makes get() throw; both land in the one
  // catch below. So does a line that is valid JSON but not an object, such as 42.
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
    if (record.contains("line_ms")) p.facts.senderLineMs = record.at("line_ms").get<double>();
    p.facts.snrDb = record.at("snr_db").get<double>();
    if (record.contains("tuning_hz")) p.facts.tuningHz = record.at("tuning_hz").get<double>();
    p.facts.partial = record.at("partial").get<bool>();
    p.png = record.at("png").get<std::string>();
    p.thumbnail = record.at("thumbnail").get<std::string>();
    if (record.contains("call")) p.facts.call = record.at("call").get<std::string>();
    if (record.contains("colour")) p.facts.colour = record.at("colour").get<bool>();
    if (record.contains("grey_png")) p.greyPng = record.at("grey_png").get<std::string>();
    p.pictureFiles = record.at("files").get<std::vector<std::string>>();
    if (record.contains("recovered")) p.facts.recovered = record.at("recovered").get<bool>();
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
  // An empty ppm has two meanings: "-" for not fitted, which is fine, and text that is no number.
  // The check below looks at f[6] again to refuse only the second.
  const auto ppm = f[6] == "-" ? std::optional<double>() : ParseNumber(f[6]);
  const auto fax = ParseZeroOne(f[4]), partial = ParseZeroOne(f[8]);
  if (!utc || !offset || !duration || !snr || !fax || !partial || (f[6] != "-" && !ppm)) return std::nullopt;
  SavedPicture p;
  // The values are matched to PictureFacts by position, so its first nine fields must keep this
  // order; the later ones take their defaults.
  p.facts = PictureFacts{*utc, *offset, f[2], f[3], *fax, *duration, ppm, *snr, *partial};
  p.png = f[9];
  p.thumbnail = f[10];
  p.pictureFiles = Split(f[11], ',');
  return p;
}

}  // namespace

PictureLedger ReadLedger(const std::string& text) {
  PictureLedger ledger;
  int number = 0;
  for (std::string& line : LinesOf(text)) {
    ++number;
    // With exceptions turned off, text that isn't JSON gives a discarded value, which is tested
    // before any field is read.
    const Json record = Json::parse(line, nullptr, false);
    if (auto picture = record.is_discarded() ? std::nullopt : PictureOf(record)) {
      ledger.pictures.push_back(std::move(*picture));
    } else {
      ledger.kept.push_back(std::move(line));
      ledger.keptLineNumbers.push_back(number);
    }
  }
  return ledger;
}

PictureLedger ReadOldLedger(const std::string& text) {
  PictureLedger ledger;
  int number = 0;
  for (const std::string& line : LinesOf(text)) {
    ++number;
    if (auto picture = PictureOfOldLine(line)) {
      ledger.pictures.push_back(std::move(*picture));
    } else {
      // Wrapped this way the old line is valid JSON but has no utc, so ReadLedger puts it among
      // the kept lines again and LedgerText writes it back unchanged.
      ledger.kept.push_back(Dumped(Json{{"tsv", line}}));
      ledger.keptLineNumbers.push_back(number);
    }
  }
  return ledger;
}

std::string LedgerText(const PictureLedger& ledger) {
  std::string text;
  // Kept lines move ahead of the pictures, so their line numbers from the last read needn't match
  // the text written here. Each line, the last included, ends in a line break.
  for (const std::string& line : ledger.kept) text += line + "\n";
  for (const SavedPicture& p : ledger.pictures) text += Dumped(RecordOf(p)) + "\n";
  return text;
}

}  // namespace quavel::monitor
