// Bitmap console fonts in the PC Screen Font format (PSF1 and PSF2), and the
// two VGA-style fonts the display draws with: 8x16 (mode 12h, text mode) and
// 8x8 (mode 13h), both packed into the program at build time.
//
//   PSF1: magic 36h 04h, mode byte (bit 0: 512 glyphs, bit 1/2: Unicode
//         table), bytes per glyph (= height; width is 8); the table holds per
//         glyph 16-bit code points, FFFEh starts a sequence, FFFFh ends it.
//   PSF2: magic 72h B5h 4Ah 86h, then 32-bit version, header size, flags
//         (bit 0: Unicode table), glyph count, bytes per glyph, height,
//         width; the table holds per glyph UTF-8 code points, FEh starts a
//         sequence, FFh ends it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace quavel {

struct Font {
  int widthDots = 0, heightDots = 0;
  int bytesPerRow = 0;  // (widthDots + 7) / 8
  int glyphCount = 0;
  std::vector<std::uint8_t> bitmaps;  // glyphCount * heightDots * bytesPerRow, MSB = leftmost dot
  // Code point -> glyph index: a direct table below 256, a sorted list above.
  std::array<std::int32_t, 256> lowGlyph{};
  std::vector<std::pair<char32_t, std::uint16_t>> highGlyphs;

  // The glyph that shows code point c, or nullopt when the font has none.
  std::optional<int> GlyphIndex(char32_t c) const;
  // Whether dot (x, y) of glyph `glyph` is ink; false outside the glyph.
  bool Ink(int glyph, int x, int y) const;
  // The bytes of one dot row of a glyph (bytesPerRow of them).
  const std::uint8_t* Row(int glyph, int y) const {
    return bitmaps.data() + (static_cast<std::size_t>(glyph) * heightDots + y) * bytesPerRow;
  }
};

// Parses a PSF1 or PSF2 font; nullopt (and a reason in *error) when the bytes
// are not a whole, consistent font.
std::optional<Font> ParsePsf(std::span<const std::uint8_t> bytes, std::string* error = nullptr);

// The packaged 8x16 and 8x8 VGA fonts, parsed once.
const Font& VgaFont16();
const Font& VgaFont8();

}  // namespace quavel
