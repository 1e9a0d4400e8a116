// The software VGA adapter: mode switches, teletype text with its cell grid,
// dots and shapes, block copies and the rendering of the screen to RGB.
// Mode 13h dots are the bytes of bank A000h (dot (x, y) = byte 320y + x);
// bytes 64,000..65,535 of that bank are never shown and only a mode switch
// into or out of mode 13h clears them.
#include "platform/display.h"

#include <algorithm>
#include <cstring>

#include "platform/font.h"
#include "platform/utf8.h"

namespace quavel {
namespace {

constexpr int kModeTwelveWidth = 640, kModeTwelveHeight = 480;
constexpr std::uint8_t kTextAttribute = 0x07;  // light grey on black
constexpr std::uint8_t kInkColour = 15, kPaperColour = 0;
constexpr char32_t kBlank = U' ';
constexpr char32_t kMissingGlyph = U'?';

const Font& FontFor(DisplayMode mode) { return mode == DisplayMode::Vga13h ? VgaFont8() : VgaFont16(); }

}  // namespace

Display::Display(BankBytes& modeThirteenMemory)
    : vga13_(modeThirteenMemory), planar_(static_cast<std::size_t>(kModeTwelveWidth) * kModeTwelveHeight, 0) {
  SetMode(DisplayMode::Text80x25);
}

// Switches mode: default palette, blank screen, cursor home; bank A000h is
// cleared whole when mode 13h is entered or left.
void Display::SetMode(DisplayMode mode) {
  if (mode == DisplayMode::Vga13h || mode_ == DisplayMode::Vga13h) vga13_.fill(0);
  mode_ = mode;
  palette_ = DefaultPalette(mode);
  const ModeInfo& info = InfoOf(mode);
  cells_.assign(static_cast<std::size_t>(info.textColumns) * info.textRows, kBlank);
  attributes_.assign(cells_.size(), kTextAttribute);
  switch (mode) {
    case DisplayMode::Text80x25: dots_ = nullptr, dotsWidth_ = 0, dotsHeight_ = 0, colourMask_ = 0; break;
    case DisplayMode::Vga12h:
      dots_ = planar_.data(), dotsWidth_ = kModeTwelveWidth, dotsHeight_ = kModeTwelveHeight, colourMask_ = 0x0F;
      break;
    case DisplayMode::Vga13h:
      dots_ = vga13_.data(), dotsWidth_ = info.widthDots, dotsHeight_ = info.heightDots, colourMask_ = 0xFF;
      break;
  }
  std::fill(planar_.begin(), planar_.end(), std::uint8_t{0});
  ClearScreen();
}

// Blanks the text cells and the shown dots, homes the cursor.
void Display::ClearScreen() {
  std::fill(cells_.begin(), cells_.end(), kBlank);
  std::fill(attributes_.begin(), attributes_.end(), kTextAttribute);
  if (dots_) std::fill_n(dots_, static_cast<std::size_t>(dotsWidth_) * dotsHeight_, std::uint8_t{0});
  cursorRow_ = 1, cursorColumn_ = 1;
  wrapPending_ = false;
  ++changes_;
}

void Display::SetColourRegister(int index, Rgb666 colour) {
  if (index < 0 || index > 255) return;
  palette_[static_cast<std::size_t>(index)] = colour;
  ++changes_;
}

void Display::MoveCursor(int row, int column) {
  const ModeInfo& info = Info();
  cursorRow_ = std::clamp(row, 1, info.textRows);
  cursorColumn_ = std::clamp(column, 1, info.textColumns);
  wrapPending_ = false;
}

void Display::Print(std::string_view utf8) { Print(DecodeUtf8(utf8, kMissingGlyph)); }

void Display::Print(std::u32string_view text) {
  for (char32_t c : text) {
    if (c == U'\n') LineBreak();
    else if (c >= 0x20 && !(c >= 0x7F && c < 0xA0)) PutCharacter(c);  // other control characters are not shown
  }
}

// Column 1 of the next row; on the last row the screen scrolls up instead.
void Display::LineBreak() {
  wrapPending_ = false;
  cursorColumn_ = 1;
  if (cursorRow_ >= Info().textRows) ScrollUp();
  else ++cursorRow_;
}

// Puts one character at the cursor and steps the cursor; a character after
// the last column first wraps to the next row.
void Display::PutCharacter(char32_t c) {
  const ModeInfo& info = Info();
  if (wrapPending_) LineBreak();
  if (!FontFor(mode_).GlyphIndex(c)) c = kMissingGlyph;
  const std::size_t cell = static_cast<std::size_t>(cursorRow_ - 1) * info.textColumns + (cursorColumn_ - 1);
  cells_[cell] = c;
  attributes_[cell] = kTextAttribute;
  if (dots_) DrawGlyph(cursorRow_, cursorColumn_, c);
  ++changes_;
  if (cursorColumn_ < info.textColumns) ++cursorColumn_;
  else wrapPending_ = true;
}

// Draws the glyph of c over the whole cell, ink colour 15 on colour 0.
void Display::DrawGlyph(int row, int column, char32_t c) {
  const Font& font = FontFor(mode_);
  const ModeInfo& info = Info();
  const int glyph = font.GlyphIndex(c).value_or(font.GlyphIndex(kMissingGlyph).value_or(0));
  const int left = (column - 1) * info.cellWidth, top = (row - 1) * info.cellHeight;
  for (int y = 0; y < info.cellHeight; ++y) {
    std::uint8_t* line = dots_ + static_cast<std::size_t>(top + y) * dotsWidth_ + left;
    for (int x = 0; x < info.cellWidth; ++x) line[x] = font.Ink(glyph, x, y) ? kInkColour : kPaperColour;
  }
}

// Moves every text row (and its dots) up one row; the bottom row is blank.
void Display::ScrollUp() {
  const ModeInfo& info = Info();
  const auto columns = static_cast<std::size_t>(info.textColumns);
  std::move(cells_.begin() + static_cast<std::ptrdiff_t>(columns), cells_.end(), cells_.begin());
  std::fill(cells_.end() - static_cast<std::ptrdiff_t>(columns), cells_.end(), kBlank);
  std::move(attributes_.begin() + static_cast<std::ptrdiff_t>(columns), attributes_.end(), attributes_.begin());
  std::fill(attributes_.end() - static_cast<std::ptrdiff_t>(columns), attributes_.end(), kTextAttribute);
  if (dots_) {
    const std::size_t shift = static_cast<std::size_t>(info.cellHeight) * dotsWidth_;
    const std::size_t total = static_cast<std::size_t>(dotsHeight_) * dotsWidth_;
    std::memmove(dots_, dots_ + shift, total - shift);
    std::fill_n(dots_ + (total - shift), shift, kPaperColour);
  }
  ++changes_;
}

std::uint8_t* Display::DotAddress(int x, int y) {
  if (x < 0 || y < 0 || x >= dotsWidth_ || y >= dotsHeight_) return nullptr;
  return dots_ + static_cast<std::size_t>(y) * dotsWidth_ + x;
}

// Line with both end points included (Bresenham); dots off the screen are skipped.
void Display::DrawLine(int x0, int y0, int x1, int y1, std::uint8_t colour) {
  const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int error = dx + dy;
  for (;;) {
    SetDot(x0, y0, colour);
    if (x0 == x1 && y0 == y1) break;
    const int twice = 2 * error;
    if (twice >= dy) {
      error += dy;
      x0 += sx;
    }
    if (twice <= dx) {
      error += dx;
      y0 += sy;
    }
  }
}

void Display::DrawBox(int x0, int y0, int x1, int y1, std::uint8_t colour, std::uint16_t pattern) {
  if (x0 > x1) std::swap(x0, x1);
  if (y0 > y1) std::swap(y0, y1);
  // Bit 15 of the pattern for the first dot of a side, then bit 14, ...
  auto on = [pattern](int step) { return (pattern & (0x8000u >> (step % 16))) != 0; };
  for (int x = x0; x <= x1; ++x) {
    if (on(x - x0)) SetDot(x, y0, colour), SetDot(x, y1, colour);
  }
  for (int y = y0; y <= y1; ++y) {
    if (on(y - y0)) SetDot(x0, y, colour), SetDot(x1, y, colour);
  }
}

void Display::FillBox(int x0, int y0, int x1, int y1, std::uint8_t colour) {
  if (!dots_) return;
  if (x0 > x1) std::swap(x0, x1);
  if (y0 > y1) std::swap(y0, y1);
  x0 = std::max(x0, 0), y0 = std::max(y0, 0);
  x1 = std::min(x1, dotsWidth_ - 1), y1 = std::min(y1, dotsHeight_ - 1);
  if (x0 > x1 || y0 > y1) return;
  const auto value = static_cast<std::uint8_t>(colour & colourMask_);
  for (int y = y0; y <= y1; ++y) std::fill_n(DotAddress(x0, y), x1 - x0 + 1, value);
  ++changes_;
}

// The inclusive rectangle's dots, row by row; dots off the screen read 0.
DotBlock Display::CopyOut(int x0, int y0, int x1, int y1) const {
  if (x0 > x1) std::swap(x0, x1);
  if (y0 > y1) std::swap(y0, y1);
  DotBlock block;
  block.width = x1 - x0 + 1;
  block.height = y1 - y0 + 1;
  block.dots.reserve(static_cast<std::size_t>(block.width) * block.height);
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) block.dots.push_back(Dot(x, y).value_or(0));
  return block;
}

// Puts a block back with its top left dot at (x, y), clipped at the screen edge.
void Display::CopyIn(int x, int y, const DotBlock& block) {
  if (block.width <= 0 || block.height <= 0 ||
      block.dots.size() < static_cast<std::size_t>(block.width) * static_cast<std::size_t>(block.height))
    return;
  for (int row = 0; row < block.height; ++row) {
    const int screenY = y + row;
    if (screenY < 0 || screenY >= dotsHeight_) continue;
    for (int column = 0; column < block.width; ++column) {
      if (std::uint8_t* dot = DotAddress(x + column, screenY))
        *dot =
            static_cast<std::uint8_t>(block.dots[static_cast<std::size_t>(row) * block.width + column] & colourMask_);
    }
  }
  ++changes_;
}

std::u32string Display::TextRow(int row) const {
  const ModeInfo& info = Info();
  if (row < 1 || row > info.textRows) return {};
  const auto begin = cells_.begin() + static_cast<std::ptrdiff_t>(row - 1) * info.textColumns;
  return std::u32string(begin, begin + info.textColumns);
}

std::vector<std::string> Display::ScreenText() const {
  std::vector<std::string> lines;
  for (int row = 1; row <= Info().textRows; ++row) {
    std::u32string cells = TextRow(row);
    const std::size_t lastInk = cells.find_last_not_of(kBlank);
    cells.resize(lastInk == std::u32string::npos ? 0 : lastInk + 1);
    std::string line;
    for (char32_t c : cells) AppendUtf8(line, c);
    lines.push_back(std::move(line));
  }
  return lines;
}

bool Display::TakeFrameChanged() {
  bool changed = changes_ != takenChanges_;
  takenChanges_ = changes_;
  if (mode_ == DisplayMode::Vga13h) {
    const std::size_t size = static_cast<std::size_t>(dotsWidth_) * static_cast<std::size_t>(dotsHeight_);
    if (takenFrame_.size() != size || std::memcmp(takenFrame_.data(), dots_, size) != 0) {
      takenFrame_.assign(dots_, dots_ + size);
      changed = true;
    }
  }
  return changed;
}

RgbImage Display::Render() const {
  const ModeInfo& info = Info();
  std::array<std::array<std::uint8_t, 3>, 256> colour{};
  for (std::size_t i = 0; i < 256; ++i)
    colour[i] = {EightBit(palette_[i].red), EightBit(palette_[i].green), EightBit(palette_[i].blue)};
  RgbImage image;
  image.width = info.widthDots;
  image.height = info.heightDots;
  image.rgb.resize(static_cast<std::size_t>(image.width) * image.height * 3);
  auto put = [&](int x, int y, std::uint8_t index) {
    std::memcpy(&image.rgb[(static_cast<std::size_t>(y) * image.width + x) * 3], colour[index].data(), 3);
  };
  if (dots_) {
    for (int y = 0; y < dotsHeight_; ++y)
      for (int x = 0; x < dotsWidth_; ++x) put(x, y, dots_[static_cast<std::size_t>(y) * dotsWidth_ + x]);
    return image;
  }
  // Text mode: each cell's glyph in its attribute's foreground on its background.
  const Font& font = VgaFont16();
  for (int row = 0; row < info.textRows; ++row) {
    for (int column = 0; column < info.textColumns; ++column) {
      const std::size_t cell = static_cast<std::size_t>(row) * info.textColumns + column;
      const int glyph = font.GlyphIndex(cells_[cell]).value_or(font.GlyphIndex(kMissingGlyph).value_or(0));
      const std::uint8_t ink = attributes_[cell] & 0x0F, paper = attributes_[cell] >> 4 & 0x0F;
      for (int y = 0; y < info.cellHeight; ++y)
        for (int x = 0; x < info.cellWidth; ++x)
          put(column * info.cellWidth + x, row * info.cellHeight + y, font.Ink(glyph, x, y) ? ink : paper);
    }
  }
  return image;
}

}  // namespace quavel
