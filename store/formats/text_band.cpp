/*
 * Dims the foot of a picture and draws centred lines of text over it. DrawTextBand takes the
 * band's height from TextBandRows, darkens those rows, then passes each line, decoded from UTF-8,
 * to DrawLine, which sets dots through Ink. Font, scale and margin are worked out from the
 * picture's size each time, so the height reported and the drawing agree.
 */
#include "store/formats/text_band.h"

#include <algorithm>

#include "platform/font.h"
#include "platform/utf8.h"

namespace quavel {
namespace {

constexpr int kBandShade = 5;  // the band is the picture at a fifth of its level
constexpr std::uint8_t kInk = 255;

const Font& FontFor(const RgbImage& picture) { return picture.height < 200 ? VgaFont8() : VgaFont16(); }
int ScaleFor(const RgbImage& picture) { return std::max(1, picture.width / 320); }
// A quarter of a text line, kept above and below the text: 8 rows at 640x496, where a line takes
// 16 * 2 = 32.
int Margin(const RgbImage& picture) { return FontFor(picture).heightDots * ScaleFor(picture) / 4; }

void Ink(RgbImage& picture, int x, int y) {
  // Text wider than the picture starts at a negative x, and lines beyond a capped band run below
  // the last row; both are cut here.
  if (x < 0 || y < 0 || x >= picture.width || y >= picture.height) return;
  auto* dot = picture.rgb.data() + (static_cast<std::size_t>(y) * picture.width + x) * 3;
  std::fill(dot, dot + 3, kInk);
}

// One line with its top at row `top`.
void DrawLine(RgbImage& picture, const std::u32string& text, int top) {
  const Font& font = FontFor(picture);
  const int scale = ScaleFor(picture);
  const int glyphWidth = font.widthDots * scale;
  int x = (picture.width - static_cast<int>(text.size()) * glyphWidth) / 2;
  for (char32_t c : text) {
    const int glyph = font.GlyphIndex(c).value_or(font.GlyphIndex(U'?').value_or(0));
    for (int gy = 0; gy < font.heightDots; ++gy)
      for (int gx = 0; gx < font.widthDots; ++gx) {
        if (!font.Ink(glyph, gx, gy)) continue;
        for (int sy = 0; sy < scale; ++sy)
          for (int sx = 0; sx < scale; ++sx) Ink(picture, x + gx * scale + sx, top + gy * scale + sy);
      }
    x += glyphWidth;
  }
}

}  // namespace

int TextBandRows(const RgbImage& picture, std::size_t lines) {
  if (lines == 0) return 0;
  const int lineRows = FontFor(picture).heightDots * ScaleFor(picture);
  return std::min(picture.height, static_cast<int>(lines) * lineRows + 2 * Margin(picture));
}

void DrawTextBand(RgbImage& picture, const std::vector<std::string>& lines) {
  const int rows = TextBandRows(picture, lines.size());
  if (rows == 0) return;
  const int top = picture.height - rows;
  // Dimming must come before the text, or the ink would drop from 255 to 51.
  for (auto it = picture.rgb.begin() + static_cast<std::ptrdiff_t>(top) * picture.width * 3; it != picture.rgb.end();
       ++it)
    *it = static_cast<std::uint8_t>(*it / kBandShade);
  const int lineRows = FontFor(picture).heightDots * ScaleFor(picture);
  for (std::size_t i = 0; i < lines.size(); ++i)
    DrawLine(picture, DecodeUtf8(lines[i]), top + Margin(picture) + static_cast<int>(i) * lineRows);
}

}  // namespace quavel
