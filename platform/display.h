// A VGA display adapter in software: the 80x25 text mode, mode 12h (640x480,
// 16 colours, text 80x30 in 8x16 cells) and mode 13h (320x200, 256 colours,
// text 40x25 in 8x8 cells, display memory = bank A000h). 256 colour registers
// of 6-bit red/green/blue; every mode switch clears the screen (in mode 13h
// terms: all of bank A000h) and restores the mode's default palette.
//
// Text is printed teletype-fashion at the cursor: rows and columns count from
// 1; a line break moves to column 1 of the next row; the last row scrolls the
// screen up one text row. On graphics screens characters are drawn with the
// packaged VGA font in colour 15 on colour 0, and the character of each text
// cell is also remembered, so the screen's text can be read back.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/banks.h"

namespace quavel {

enum class DisplayMode : std::uint8_t { Text80x25, Vga12h, Vga13h };

// A 6-bit register intensity as the 8 bits shown, v * 255 / 63 rounded.
constexpr std::uint8_t EightBit(int v) { return static_cast<std::uint8_t>((v * 255 + 31) / 63); }

// One colour register: 6-bit intensities.
struct Rgb666 {
  std::uint8_t red = 0, green = 0, blue = 0;
  constexpr Rgb666() = default;
  constexpr Rgb666(int r, int g, int b) : red(Check(r)), green(Check(g)), blue(Check(b)) {}
  static constexpr Rgb666 Grey(int level) { return Rgb666(level, level, level); }
  friend bool operator==(const Rgb666&, const Rgb666&) = default;

 private:
  static constexpr std::uint8_t Check(int v) {
    if (v < 0 || v > 63) throw std::out_of_range("colour register value out of range 0..63");
    return static_cast<std::uint8_t>(v);
  }
};

struct ModeInfo {
  DisplayMode mode;
  int widthDots, heightDots;  // the native picture size a screen dump has
  int textColumns, textRows;
  int cellWidth, cellHeight;
  int colours;
};

// A rectangle of dots copied out of the screen.
struct DotBlock {
  int width = 0, height = 0;
  std::vector<std::uint8_t> dots;  // row-major colour indices
};

// 8-bit RGB picture of the screen, for screen dumps and the window.
struct RgbImage {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;  // 3 bytes a pixel, row-major
};

const ModeInfo& InfoOf(DisplayMode mode);
// The default colour registers of a mode (all 256).
const std::array<Rgb666, 256>& DefaultPalette(DisplayMode mode);

class Display {
 public:
  explicit Display(BankBytes& modeThirteenMemory);
  Display(const Display&) = delete;  // holds a pointer into its own dot store
  Display& operator=(const Display&) = delete;

  void SetMode(DisplayMode mode);
  DisplayMode Mode() const { return mode_; }
  const ModeInfo& Info() const { return InfoOf(mode_); }

  // Blanks every text cell and dot (colour 0) and homes the cursor.
  void ClearScreen();

  void SetColourRegister(int index, Rgb666 colour);
  Rgb666 ColourRegister(int index) const { return palette_[index & 0xFF]; }

  // Cursor, rows and columns from 1, held to the screen.
  void MoveCursor(int row, int column);
  int CursorRow() const { return cursorRow_; }
  int CursorColumn() const { return cursorColumn_; }

  // Teletype output; '\n' is a line break. UTF-8 in; a character the font
  // lacks is drawn as '?'. Printing past the last column wraps to the next row.
  void Print(std::string_view utf8);
  void Print(std::u32string_view text);
  void LineBreak();

  // Dots of the graphics modes (ignored in text mode and outside the screen).
  void SetDot(int x, int y, std::uint8_t colour);
  // nullopt outside the screen or in text mode.
  std::optional<std::uint8_t> Dot(int x, int y) const;
  void DrawLine(int x0, int y0, int x1, int y1, std::uint8_t colour);
  // Outline of the rectangle with corners (x0,y0), (x1,y1), both included.
  // With a pattern, bit 15 first, a 0 bit leaves its dot as it was; each side
  // starts the pattern afresh at its first corner: top and bottom run left to
  // right, left and right top to bottom.
  void DrawBox(int x0, int y0, int x1, int y1, std::uint8_t colour, std::uint16_t pattern = 0xFFFF);
  void FillBox(int x0, int y0, int x1, int y1, std::uint8_t colour);
  DotBlock CopyOut(int x0, int y0, int x1, int y1) const;
  void CopyIn(int x, int y, const DotBlock& block);

  // Read-back of the text cells: one string per text row, trailing blanks kept.
  std::u32string TextRow(int row) const;
  // The whole screen's text as UTF-8 lines, trailing blanks dropped.
  std::vector<std::string> ScreenText() const;
  // The screen at its native size through the current colour registers
  // (640x400 for text mode, 640x480 for mode 12h, 320x200 for mode 13h).
  RgbImage Render() const;
  // Grows on every change of what the screen shows; front ends redraw on it.
  std::uint64_t ChangeCount() const { return changes_; }
  // Counts a change made behind the display's back (bank A000h written
  // directly in mode 13h), so front ends redraw.
  void MarkChanged() { ++changes_; }
  // The dirty flag of one frame: true when what the screen shows has changed
  // since the last call, also by bank A000h written directly in mode 13h
  // (the engine and the picture loads do), which is compared with the frame
  // that was last taken.
  bool TakeFrameChanged();

 private:
  void PutCharacter(char32_t c);
  void DrawGlyph(int row, int column, char32_t c);
  void ScrollUp();
  std::uint8_t* DotAddress(int x, int y);

  BankBytes& vga13_;
  DisplayMode mode_ = DisplayMode::Text80x25;
  std::array<Rgb666, 256> palette_{};
  std::vector<std::uint8_t> planar_;      // mode 12h dots, 640x480
  std::vector<char32_t> cells_;           // text cells, columns x rows of the mode
  std::vector<std::uint8_t> attributes_;  // text mode colour attributes
  int cursorRow_ = 1, cursorColumn_ = 1;
  bool wrapPending_ = false;  // last column written; next character wraps first
  std::uint64_t changes_ = 0;
  std::uint64_t takenChanges_ = ~std::uint64_t{0};  // changes_ at the last TakeFrameChanged
  std::vector<std::uint8_t> takenFrame_;            // mode 13h: the dots then
  // The current mode's dots: bank A000h in mode 13h, planar_ in mode 12h,
  // none (0 x 0) in text mode.
  std::uint8_t* dots_ = nullptr;
  int dotsWidth_ = 0, dotsHeight_ = 0;
  std::uint8_t colourMask_ = 0;  // 0Fh in mode 12h (four planes), FFh in mode 13h
};

// Hot path: one bounds check and a store (fax reception, picture redraws).
inline void Display::SetDot(int x, int y, std::uint8_t colour) {
  if (static_cast<unsigned>(x) < static_cast<unsigned>(dotsWidth_) &&
      static_cast<unsigned>(y) < static_cast<unsigned>(dotsHeight_)) {
    dots_[static_cast<std::size_t>(y) * static_cast<std::size_t>(dotsWidth_) + static_cast<std::size_t>(x)] =
        static_cast<std::uint8_t>(colour & colourMask_);
    ++changes_;
  }
}

inline std::optional<std::uint8_t> Display::Dot(int x, int y) const {
  if (static_cast<unsigned>(x) < static_cast<unsigned>(dotsWidth_) &&
      static_cast<unsigned>(y) < static_cast<unsigned>(dotsHeight_))
    return dots_[static_cast<std::size_t>(y) * static_cast<std::size_t>(dotsWidth_) + static_cast<std::size_t>(x)];
  return std::nullopt;
}

}  // namespace quavel
