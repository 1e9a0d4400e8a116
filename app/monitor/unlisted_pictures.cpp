// The pictures a ledger misses; see unlisted_pictures.h.
#include "app/monitor/unlisted_pictures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <optional>
#include <set>

#include "app/monitor/picture_modes.h"

namespace quavel::monitor {

namespace {

// "rx000123" of "rx000123.stv", ".a" or ".b"; empty for other names.
std::string PictureBase(const std::string& name) {
  // Ten characters is the shortest name that can pass: "rx", six digits and ".a".
  if (name.size() < 10 || name.compare(0, 2, "rx") != 0) return {};
  const std::size_t dot = name.find('.');
  // The first dot must stand at index 8, so exactly six digits are accepted and a name with an
  // earlier dot is refused.
  if (dot != 8 || !std::all_of(name.begin() + 2, name.begin() + 8, [](char c) { return c >= '0' && c <= '9'; }))
    return {};
  const std::string ending = name.substr(dot);
  return ending == ".stv" || ending == ".a" || ending == ".b" ? name.substr(0, dot) : std::string();
}

// The mode whose file-name slug is `slug`.
std::optional<PictureMode> ModeOfSlug(const std::string& slug) {
  if (slug == FaxMode().slug) return FaxMode();
  for (int code = 0; code < 256; ++code)
    if (const auto mode = ModeOfVis(code); mode && slug == mode->slug) return mode;
  return std::nullopt;
}

// What a PNG's name "YYYYMMDD-HHMMSSZ-SLUG[-partial][_CALL][-N].png" tells
// (not the call: it may end in "-N" itself).
std::optional<PictureFacts> FactsOfPngName(const std::string& name) {
  // The thumbnail and grey copies also end in ".png", so they are ruled out by name. 22 is the 17
  // characters of the time stamp with its dash, one of slug and 4 of ending.
  if (!name.ends_with(".png") || name.ends_with(".thumb.png") || name.ends_with(".grey.png") || name.size() < 22)
    return std::nullopt;
  std::tm tm{};
  // strptime also takes fields with fewer digits, so the end pointer must lie exactly 17
  // characters in; the slug is cut from that fixed place.
  const char* end = strptime(name.c_str(), "%Y%m%d-%H%M%SZ-", &tm);
  if (end == nullptr || end != name.c_str() + 17) return std::nullopt;
  PictureFacts facts;
  // The stamp is UTC, so timegm is used; mktime would shift it by the local time zone.
  facts.utc = timegm(&tm);
  std::string rest = name.substr(17, name.size() - 17 - 4);
  // The endings come off from the right: first the call with all that follows it, then a number,
  // then "-partial". "SLUG-partial-2" becomes "SLUG-partial", then "SLUG"; testing for "-partial"
  // before the number was gone would miss it.
  const std::size_t call = rest.find('_');
  if (call != std::string::npos) rest.resize(call);
  if (const std::size_t dash = rest.rfind('-');
      dash != std::string::npos && dash + 1 < rest.size() &&
      std::all_of(rest.begin() + static_cast<long>(dash) + 1, rest.end(), [](char c) { return c >= '0' && c <= '9'; }))
    rest.resize(dash);
  if (rest.ends_with("-partial")) {
    facts.partial = true;
    rest.resize(rest.size() - 8);
  }
  const auto mode = ModeOfSlug(rest);
  if (!mode) return std::nullopt;
  facts.mode = mode->name;
  facts.slug = mode->slug;
  facts.fax = mode->family == ModeFamily::Fax;
  return facts;
}

}  // namespace

std::vector<SavedPicture> UnlistedPictures(const std::vector<FolderFile>& files, const PictureLedger& ledger) {
  std::set<std::string> listed;
  for (const SavedPicture& p : ledger.pictures) {
    listed.insert(p.pictureFiles.begin(), p.pictureFiles.end());
    listed.insert(p.png);
    listed.insert(p.thumbnail);
  }
  // Empty files count as absent. The map points into `files`, and its name order sets the order of
  // the result.
  std::map<std::string, const FolderFile*> present;
  for (const FolderFile& f : files)
    if (f.bytes > 0) present[f.name] = &f;
  // The unlisted PNGs, each to be matched to the picture file saved with it.
  std::vector<const FolderFile*> pngs;
  for (const auto& [name, file] : present)
    if (!listed.count(name) && FactsOfPngName(name)) pngs.push_back(file);

  std::vector<SavedPicture> found;
  for (const auto& [name, file] : present) {  // by name: in the order of the numbers
    const std::string base = PictureBase(name);
    // A ".b" file gives no entry of its own; it is only added to the entry of its ".a" file.
    if (base.empty() || listed.count(name) || name == base + ".b") continue;
    SavedPicture p;
    p.facts.fax = name != base + ".stv";
    p.pictureFiles = {name};
    if (p.facts.fax && present.count(base + ".b") && !listed.count(base + ".b")) p.pictureFiles.push_back(base + ".b");
    // The file's modification time stands in until a matching PNG's name gives a better one.
    p.facts.utc = static_cast<std::time_t>(file->modifiedS);
    p.facts.recovered = true;
    if (p.facts.fax) {
      p.facts.mode = FaxMode().name;
      p.facts.slug = FaxMode().slug;
    }
    const auto nearest = std::min_element(pngs.begin(), pngs.end(), [&](const FolderFile* a, const FolderFile* b) {
      return std::abs(a->modifiedS - file->modifiedS) < std::abs(b->modifiedS - file->modifiedS);
    });
    if (nearest != pngs.end() && std::abs((*nearest)->modifiedS - file->modifiedS) <= kSameSaveSeconds) {
      // The dereference holds because `pngs` takes only names that FactsOfPngName could read.
      const PictureFacts named = *FactsOfPngName((*nearest)->name);
      if (named.fax == p.facts.fax) {
        p.facts.utc = named.utc;
        p.facts.mode = named.mode;
        p.facts.slug = named.slug;
        p.facts.partial = named.partial;
        p.png = (*nearest)->name;
        const std::string stem = p.png.substr(0, p.png.size() - 4);
        if (present.count(stem + ".thumb.png")) p.thumbnail = stem + ".thumb.png";
        if (present.count(stem + ".grey.png")) p.greyPng = stem + ".grey.png";
        // Each PNG serves one picture at most, so a later picture saved within the same few
        // seconds can't claim it too. The erase invalidates `nearest`, so it comes last.
        pngs.erase(nearest);
      }
    }
    found.push_back(std::move(p));
  }
  return found;
}

}  // namespace quavel::monitor
