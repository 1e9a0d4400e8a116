// PSF1/PSF2 font parsing and the packaged VGA fonts (see font.h for the
// layout of both formats).
#include "platform/font.h"

#include <algorithm>
#include <cstddef>
#include <stdexcept>

#include "platform/utf8.h"

namespace quavel {
namespace fonts {
// The arrays are declared without a length, so each one travels with its own size constant;
// VgaFont16 and VgaFont8 hand the pair to ParsePackaged.
extern const std::uint8_t kVga16[];
extern const std::size_t kVga16Size;
extern const std::uint8_t kVga8[];
extern const std::size_t kVga8Size;
}  // namespace fonts

namespace {

constexpr std::uint32_t kPsf2Magic = 0x864AB572;  // bytes 72h B5h 4Ah 86h, little-endian
constexpr std::uint8_t kPsf1ModeMany = 0x01;
// ParsePsf takes either this bit or the sequences bit as the sign that a Unicode table follows the
// glyphs.
constexpr std::uint8_t kPsf1ModeTable = 0x02;
constexpr std::uint8_t kPsf1ModeSequences = 0x04;
constexpr std::uint32_t kPsf2FlagTable = 0x01;

// Builds the value byte by byte, so neither the alignment of the data nor the byte order of the
// host matters. There is no bounds check: the caller must know that at + 3 lies inside b. ParsePsf
// reads offsets up to 28 only after seeing at least 32 bytes.
std::uint32_t Le32(std::span<const std::uint8_t> b, std::size_t at) {
  return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
         std::uint32_t{b[at + 3]} << 24;
}

// Returns false so that a table reader can refuse with a single `return Fail(...)`; ParsePsf uses
// the comma operator to turn the same call into nullopt. A null `error` drops the reason.
bool Fail(std::string* error, const char* why) {
  if (error) *error = why;
  return false;
}

// Records that code point c is shown by glyph g (the first mapping wins).
void MapCodePoint(Font& font, char32_t c, int glyph, std::vector<std::pair<char32_t, std::uint16_t>>& high) {
  if (c < 256) {
    // A negative entry is one no glyph has claimed yet. If glyphs 3 and 9 both list 41h, the entry
    // stays 3.
    if (font.lowGlyph[c] < 0) font.lowGlyph[c] = static_cast<std::int32_t>(glyph);
  } else if (c <= 0x10FFFF) {
    // Duplicates are let in here and removed by FinishTable. The cast loses nothing, since
    // ParsePsf admits at most 65535 glyphs.
    high.emplace_back(c, static_cast<std::uint16_t>(glyph));
  }
}

// Sorts the collected pairs for the binary search in GlyphIndex and keeps one per code point. The
// sort must be stable: equal code points then stay in the order read, so unique keeps the lowest
// glyph. From (2500h, 3) and (2500h, 9) the first remains.
void FinishTable(Font& font, std::vector<std::pair<char32_t, std::uint16_t>>& high) {
  std::stable_sort(high.begin(), high.end(), [](auto& a, auto& b) { return a.first < b.first; });
  high.erase(std::unique(high.begin(), high.end(), [](auto& a, auto& b) { return a.first == b.first; }), high.end());
  font.highGlyphs = std::move(high);
}

// Without a Unicode table, glyph i shows code point i.
void IdentityTable(Font& font) {
  // With 512 glyphs, those from 256 up get no code point; with fewer than 256, the remaining
  // entries stay at -1.
  for (int i = 0; i < std::min(font.glyphCount, 256); ++i) font.lowGlyph[i] = static_cast<std::int32_t>(i);
}

// PSF1 table: per glyph 16-bit code points, FFFEh then sequences, FFFFh end.
bool ReadPsf1Table(Font& font, std::span<const std::uint8_t> t, std::string* error) {
  std::vector<std::pair<char32_t, std::uint16_t>> high;
  std::size_t at = 0;
  for (int glyph = 0; glyph < font.glyphCount; ++glyph) {
    bool inSequences = false;
    for (;;) {
      // Every glyph needs its own FFFFh, even one without code points, so data that ends early is
      // refused. Bytes left after the last glyph's end mark are ignored.
      if (at + 2 > t.size()) return Fail(error, "PSF1 Unicode table is cut short");
      const std::uint16_t v = static_cast<std::uint16_t>(t[at] | t[at + 1] << 8);
      at += 2;
      if (v == 0xFFFF) break;
      // The flag stays set until the glyph's end mark, so code points that belong to sequences are
      // read past and never mapped on their own.
      if (v == 0xFFFE) inSequences = true;
      else if (!inSequences) MapCodePoint(font, v, glyph, high);
    }
  }
  FinishTable(font, high);
  return true;
}

// PSF2 table: per glyph UTF-8 code points, FEh then sequences, FFh end.
bool ReadPsf2Table(Font& font, std::span<const std::uint8_t> t, std::string* error) {
  std::vector<std::pair<char32_t, std::uint16_t>> high;
  std::size_t at = 0;
  for (int glyph = 0; glyph < font.glyphCount; ++glyph) {
    bool inSequences = false;
    for (;;) {
      if (at >= t.size()) return Fail(error, "PSF2 Unicode table is cut short");
      // FFh and FEh never occur in UTF-8, so testing for them before decoding cannot mistake part
      // of a character for a mark.
      if (t[at] == 0xFF) {
        ++at;
        break;
      }
      if (t[at] == 0xFE) {
        ++at;
        inSequences = true;
        continue;
      }
      // Nothing else in this branch moves `at`, so the loop relies on the decoder to step it past
      // the character. Sequences are decoded too, and malformed bytes in them refuse the font.
      const auto c = DecodeUtf8At(std::string_view(reinterpret_cast<const char*>(t.data()), t.size()), at);
      if (!c) return Fail(error, "PSF2 Unicode table holds malformed UTF-8");
      if (!inSequences) MapCodePoint(font, *c, glyph, high);
    }
  }
  FinishTable(font, high);
  return true;
}

// Turns a parse failure into an exception, so the packaged fonts can be returned as plain
// references instead of optionals.
Font ParsePackaged(const std::uint8_t* bytes, std::size_t size) {
  std::string error;
  auto font = ParsePsf({bytes, size}, &error);
  if (!font) throw std::runtime_error("packaged VGA font unreadable: " + error);
  return std::move(*font);
}

}  // namespace

std::optional<int> Font::GlyphIndex(char32_t c) const {
  if (c < 256) {
    if (lowGlyph[c] < 0) return std::nullopt;
    return lowGlyph[c];
  }
  // The search stops at the first entry not below c, which may belong to a larger code point or be
  // the end; hence the equality test before the glyph is returned.
  auto it = std::lower_bound(highGlyphs.begin(), highGlyphs.end(), c,
                             [](const auto& entry, char32_t value) { return entry.first < value; });
  if (it == highGlyphs.end() || it->first != c) return std::nullopt;
  return it->second;
}

bool Font::Ink(int glyph, int x, int y) const {
  if (glyph < 0 || glyph >= glyphCount || x < 0 || x >= widthDots || y < 0 || y >= heightDots) return false;
  // The range test above must come first, because Row does no checking. For x = 10 this reads byte
  // 1 of the row with mask 80h >> 2 = 20h.
  return (Row(glyph, y)[x / 8] & (0x80 >> (x % 8))) != 0;
}

std::optional<Font> ParsePsf(std::span<const std::uint8_t> bytes, std::string* error) {
  Font font;
  // The member's default of 0 would mean glyph 0, so each entry must be set to -1 before a table
  // is read.
  font.lowGlyph.fill(-1);
  if (bytes.size() >= 4 && bytes[0] == 0x36 && bytes[1] == 0x04) {
    const std::uint8_t mode = bytes[2];
    font.glyphCount = (mode & kPsf1ModeMany) ? 512 : 256;
    font.widthDots = 8;
    font.bytesPerRow = 1;
    font.heightDots = bytes[3];
    if (font.heightDots == 0) return Fail(error, "PSF1 glyph height is 0"), std::nullopt;
    // For 256 glyphs of height 16 this is 4096 bytes, so a table would start at offset 4100.
    const std::size_t glyphBytes = static_cast<std::size_t>(font.glyphCount) * font.heightDots;
    if (bytes.size() < 4 + glyphBytes) return Fail(error, "PSF1 glyphs are cut short"), std::nullopt;
    font.bitmaps.assign(bytes.begin() + 4, bytes.begin() + 4 + glyphBytes);
    if (mode & (kPsf1ModeTable | kPsf1ModeSequences)) {
      if (!ReadPsf1Table(font, bytes.subspan(4 + glyphBytes), error)) return std::nullopt;
    } else {
      IdentityTable(font);
    }
    return font;
  }
  if (bytes.size() >= 32 && Le32(bytes, 0) == kPsf2Magic) {
    const std::uint32_t headerSize = Le32(bytes, 8), flags = Le32(bytes, 12), count = Le32(bytes, 16),
                        charSize = Le32(bytes, 20), height = Le32(bytes, 24), width = Le32(bytes, 28);
    // These limits keep the arithmetic below small: a glyph takes at most 8 * 64 = 512 bytes, and
    // glyph indices fit the 16 bits used in highGlyphs.
    if (width == 0 || height == 0 || width > 64 || height > 64 || count == 0 || count > 65535)
      return Fail(error, "PSF2 glyph size or count out of range"), std::nullopt;
    // Rows are padded to whole bytes: a width of 9 takes 2 bytes.
    const std::uint32_t rowBytes = (width + 7) / 8;
    if (charSize != rowBytes * height) return Fail(error, "PSF2 glyph size does not match its dots"), std::nullopt;
    // A header longer than 32 bytes is accepted, and the glyphs are then read from headerSize on.
    // The upper bound must be tested before the subtraction below, which would otherwise wrap
    // around.
    if (headerSize < 32 || headerSize > bytes.size()) return Fail(error, "PSF2 header size out of range"), std::nullopt;
    const std::size_t glyphBytes = std::size_t{count} * charSize;
    if (bytes.size() - headerSize < glyphBytes) return Fail(error, "PSF2 glyphs are cut short"), std::nullopt;
    font.glyphCount = static_cast<int>(count);
    font.widthDots = static_cast<int>(width);
    font.heightDots = static_cast<int>(height);
    font.bytesPerRow = static_cast<int>(rowBytes);
    font.bitmaps.assign(bytes.begin() + headerSize, bytes.begin() + headerSize + glyphBytes);
    if (flags & kPsf2FlagTable) {
      if (!ReadPsf2Table(font, bytes.subspan(headerSize + glyphBytes), error)) return std::nullopt;
    } else {
      IdentityTable(font);
    }
    return font;
  }
  Fail(error, "not a PSF1 or PSF2 font");
  return std::nullopt;
}

// Parsed on the first call, and the reference stays valid until the program's static objects are
// destroyed. If parsing throws, the static stays uninitialised and the next call tries again.
const Font& VgaFont16() {
  static const Font font = ParsePackaged(fonts::kVga16, fonts::kVga16Size);
  return font;
}

const Font& VgaFont8() {
  static const Font font = ParsePackaged(fonts::kVga8, fonts::kVga8Size);
  return font;
}

}  // namespace quavel
