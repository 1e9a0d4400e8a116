// The PSF font reader against fonts written here by a separate little
// writer, and the packaged VGA fonts against the published VGA glyph of 'A'.
#include "platform/font.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quavel {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The dot rows of test glyph g: a pattern that differs per glyph and row.
std::uint8_t TestRow(int glyph, int row, int byte) {
  return static_cast<std::uint8_t>(glyph * 37 + row * 11 + byte * 101 + 1);
}

struct TestGlyph {
  std::vector<char32_t> codePoints;              // single code points
  std::vector<std::vector<char32_t>> sequences;  // combining sequences
};

void Put16(Bytes& b, unsigned v) {
  b.push_back(static_cast<std::uint8_t>(v & 0xFF));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void PutUtf8(Bytes& b, char32_t c) {
  if (c < 0x80) {
    b.push_back(static_cast<std::uint8_t>(c));
  } else if (c < 0x800) {
    b.push_back(static_cast<std::uint8_t>(0xC0 | (c >> 6)));
    b.push_back(static_cast<std::uint8_t>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    b.push_back(static_cast<std::uint8_t>(0xE0 | (c >> 12)));
    b.push_back(static_cast<std::uint8_t>(0x80 | ((c >> 6) & 0x3F)));
    b.push_back(static_cast<std::uint8_t>(0x80 | (c & 0x3F)));
  } else {
    b.push_back(static_cast<std::uint8_t>(0xF0 | (c >> 18)));
    b.push_back(static_cast<std::uint8_t>(0x80 | ((c >> 12) & 0x3F)));
    b.push_back(static_cast<std::uint8_t>(0x80 | ((c >> 6) & 0x3F)));
    b.push_back(static_cast<std::uint8_t>(0x80 | (c & 0x3F)));
  }
}

// A 256-glyph PSF1 font, 8 dots wide, with a Unicode table for `map`.
Bytes WritePsf1(int height, const std::vector<TestGlyph>& map) {
  Bytes b{0x36, 0x04, 0x02, static_cast<std::uint8_t>(height)};
  for (int g = 0; g < 256; ++g)
    for (int y = 0; y < height; ++y) b.push_back(TestRow(g, y, 0));
  for (int g = 0; g < 256; ++g) {
    if (g < static_cast<int>(map.size())) {
      for (char32_t c : map[g].codePoints) Put16(b, c);
      for (const auto& s : map[g].sequences) {
        Put16(b, 0xFFFE);
        for (char32_t c : s) Put16(b, c);
      }
    }
    Put16(b, 0xFFFF);
  }
  return b;
}

// A PSF2 font of `count` glyphs, `width` x `height` dots, with a Unicode table.
Bytes WritePsf2(int count, int width, int height, const std::vector<TestGlyph>& map) {
  const int rowBytes = (width + 7) / 8;
  Bytes b{0x72, 0xB5, 0x4A, 0x86};
  Put32(b, 0);   // version
  Put32(b, 32);  // header size
  Put32(b, 1);   // flags: Unicode table
  Put32(b, static_cast<std::uint32_t>(count));
  Put32(b, static_cast<std::uint32_t>(rowBytes * height));
  Put32(b, static_cast<std::uint32_t>(height));
  Put32(b, static_cast<std::uint32_t>(width));
  for (int g = 0; g < count; ++g)
    for (int y = 0; y < height; ++y)
      for (int k = 0; k < rowBytes; ++k) b.push_back(TestRow(g, y, k));
  for (int g = 0; g < count; ++g) {
    if (g < static_cast<int>(map.size())) {
      for (char32_t c : map[g].codePoints) PutUtf8(b, c);
      for (const auto& s : map[g].sequences) {
        b.push_back(0xFE);
        for (char32_t c : s) PutUtf8(b, c);
      }
    }
    b.push_back(0xFF);
  }
  return b;
}

// Glyph 0: blank; 1: 'A' and Greek capital alpha; 2: the euro sign and a
// character beyond the 16-bit range (PSF2 only); 3: only a sequence;
// 4: 'A' again (the first mapping must win).
std::vector<TestGlyph> TestMap(bool wide) {
  std::vector<TestGlyph> map(5);
  map[0].codePoints = {U' '};
  map[1].codePoints = {U'A', U'\u0391'};
  map[2].codePoints = {U'\u20AC'};
  if (wide) map[2].codePoints.push_back(U'\U0001F600');
  map[3].sequences = {{U'E', U'\u0301'}};
  map[4].codePoints = {U'A', U'B'};
  return map;
}

void ExpectGlyphsMatchWriter(const Font& font, int count, int width, int height) {
  ASSERT_EQ(font.glyphCount, count);
  ASSERT_EQ(font.widthDots, width);
  ASSERT_EQ(font.heightDots, height);
  for (int g = 0; g < count; ++g)
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        ASSERT_EQ(font.Ink(g, x, y), ((TestRow(g, y, x / 8) >> (7 - x % 8)) & 1) != 0)
            << "glyph " << g << " dot " << x << "," << y;
  EXPECT_FALSE(font.Ink(1, width, 0));
  EXPECT_FALSE(font.Ink(1, 0, height));
  EXPECT_FALSE(font.Ink(count, 0, 0));
}

TEST(PsfFont, ReadsPsf1GlyphsAndUnicodeTable) {
  const Bytes bytes = WritePsf1(6, TestMap(false));
  std::string error;
  const auto font = ParsePsf(bytes, &error);
  ASSERT_TRUE(font) << error;
  ExpectGlyphsMatchWriter(*font, 256, 8, 6);
  struct Case {
    char32_t c;
    std::optional<int> glyph;
  };
  for (const Case& k :
       {Case{U' ', 0}, Case{U'A', 1}, Case{U'\u0391', 1}, Case{U'\u20AC', 2}, Case{U'B', 4}, Case{U'E', std::nullopt},
        Case{U'\u0301', std::nullopt}, Case{U'C', std::nullopt}, Case{U'\u4E2D', std::nullopt}})
    EXPECT_EQ(font->GlyphIndex(k.c), k.glyph) << "code point " << static_cast<std::uint32_t>(k.c);
}

TEST(PsfFont, ReadsPsf2WideGlyphsAndUtf8Table) {
  const Bytes bytes = WritePsf2(7, 10, 3, TestMap(true));
  std::string error;
  const auto font = ParsePsf(bytes, &error);
  ASSERT_TRUE(font) << error;
  ExpectGlyphsMatchWriter(*font, 7, 10, 3);
  struct Case {
    char32_t c;
    std::optional<int> glyph;
  };
  for (const Case& k : {Case{U'A', 1}, Case{U'\u0391', 1}, Case{U'\u20AC', 2}, Case{U'\U0001F600', 2}, Case{U'B', 4},
                        Case{U'E', std::nullopt}, Case{U'\u0301', std::nullopt}})
    EXPECT_EQ(font->GlyphIndex(k.c), k.glyph) << "code point " << static_cast<std::uint32_t>(k.c);
}

TEST(PsfFont, RefusesBrokenFonts) {
  const Bytes psf1 = WritePsf1(8, TestMap(false));
  const Bytes psf2 = WritePsf2(4, 8, 8, TestMap(true));
  Bytes badUtf8 = psf2;
  badUtf8[32 + 4 * 8] = 0xC3;      // first table byte: a lead byte ...
  badUtf8[32 + 4 * 8 + 1] = 0x41;  // ... followed by no continuation byte
  Bytes badSize = psf2;
  badSize[20] = 7;  // bytes per glyph no longer 8 x 1
  struct Case {
    const char* what;
    Bytes bytes;
  };
  const std::vector<Case> cases{
      {"empty", {}},
      {"wrong magic", Bytes{0x12, 0x34, 0x02, 0x08}},
      {"PSF1 glyphs cut", Bytes(psf1.begin(), psf1.begin() + 4 + 100)},
      {"PSF1 table cut", Bytes(psf1.begin(), psf1.end() - 3)},
      {"PSF2 header cut", Bytes(psf2.begin(), psf2.begin() + 20)},
      {"PSF2 glyphs cut", Bytes(psf2.begin(), psf2.begin() + 40)},
      {"PSF2 table cut", Bytes(psf2.begin(), psf2.end() - 1)},
      {"PSF2 bad UTF-8", badUtf8},
      {"PSF2 glyph size mismatch", badSize},
  };
  for (const Case& k : cases) {
    std::string error;
    EXPECT_FALSE(ParsePsf(k.bytes, &error)) << k.what;
    EXPECT_FALSE(error.empty()) << k.what;
  }
}

TEST(PackagedFonts, AreTheVgaFontsWithUnicodeCoverage) {
  // The IBM VGA 8x16 glyph of 'A', dot rows top to bottom.
  constexpr std::uint8_t kVgaA[16] = {0x00, 0x00, 0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xFE,
                                      0xC6, 0xC6, 0xC6, 0xC6, 0x00, 0x00, 0x00, 0x00};
  const Font& big = VgaFont16();
  ASSERT_EQ(big.widthDots, 8);
  ASSERT_EQ(big.heightDots, 16);
  const auto a = big.GlyphIndex(U'A');
  ASSERT_TRUE(a);
  for (int y = 0; y < 16; ++y) EXPECT_EQ(big.Row(*a, y)[0], kVgaA[y]) << "row " << y;

  const Font& small = VgaFont8();
  EXPECT_EQ(small.widthDots, 8);
  EXPECT_EQ(small.heightDots, 8);
  for (const Font* font : {&big, &small}) {
    for (char32_t c = 0x20; c < 0x7F; ++c) EXPECT_TRUE(font->GlyphIndex(c)) << static_cast<int>(c);
    // Latin-1 letters have their own glyphs, not their base letters'.
    ASSERT_TRUE(font->GlyphIndex(U'\u00E9'));
    EXPECT_NE(font->GlyphIndex(U'\u00E9'), font->GlyphIndex(U'e'));
    EXPECT_NE(font->GlyphIndex(U'A'), font->GlyphIndex(U'B'));
    EXPECT_FALSE(font->GlyphIndex(U'\u4E2D'));
  }
}

}  // namespace
}  // namespace quavel
