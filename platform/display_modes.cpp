// The display adapter's modes as data, and each mode's default colour
// registers (6-bit red, green, blue), as a VGA adapter loads them at a mode
// switch.
//
//   16 colours (text, 12h): registers 0..15 hold the 16 EGA colours; the
//     registers above them are not shown in these modes and start black.
//   256 colours (13h): 0..15 EGA colours, 16..31 a 16-step grey ramp,
//     32..247 a 24-step hue wheel in three intensities (high, medium, low)
//     of three saturations each, 248..255 black.
#include <array>

#include "platform/display.h"

namespace quavel {
namespace {

constexpr std::array<ModeInfo, 3> kModes{{
    // mode                  width height columns rows cell w h colours
    {DisplayMode::Text80x25, 640, 400, 80, 25, 8, 16, 16},  // 80x25 text, shown in 8x16 cells
    {DisplayMode::Vga12h, 640, 480, 80, 30, 8, 16, 16},     // 640x480, 16 colours
    {DisplayMode::Vga13h, 320, 200, 40, 25, 8, 8, 256},     // 320x200, 256 colours
}};

constexpr std::array<Rgb666, 16> kEgaColours{{
    {0, 0, 0},
    {0, 0, 42},
    {0, 42, 0},
    {0, 42, 42},  // black, blue, green, cyan
    {42, 0, 0},
    {42, 0, 42},
    {42, 21, 0},
    {42, 42, 42},  // red, magenta, brown, light grey
    {21, 21, 21},
    {21, 21, 63},
    {21, 63, 21},
    {21, 63, 63},  // dark grey, light blue, light green, light cyan
    {63, 21, 21},
    {63, 21, 63},
    {63, 63, 21},
    {63, 63, 63},  // light red, light magenta, yellow, white
}};

constexpr std::array<int, 16> kGreyRamp{0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};

// The five steps (lowest to highest) of each of the nine hue-wheel blocks.
constexpr std::array<std::array<int, 5>, 9> kWheelSteps{{
    {0, 16, 31, 47, 63},   // high intensity, high saturation
    {31, 39, 47, 55, 63},  // high intensity, medium saturation
    {45, 49, 54, 58, 63},  // high intensity, low saturation
    {0, 7, 14, 21, 28},    // medium intensity, high saturation
    {14, 17, 21, 24, 28},  // medium intensity, medium saturation
    {20, 22, 24, 26, 28},  // medium intensity, low saturation
    {0, 4, 8, 12, 16},     // low intensity, high saturation
    {8, 10, 12, 14, 16},   // low intensity, medium saturation
    {11, 12, 13, 15, 16},  // low intensity, low saturation
}};

// One hue-wheel block: blue -> magenta -> red -> yellow -> green -> cyan -> blue,
// one component moving one step at a time.
constexpr void FillWheel(std::array<Rgb666, 256>& p, int first, const std::array<int, 5>& s) {
  const int lo = s[0], hi = s[4];
  for (int i = 0; i < 4; ++i) {
    p[first + i] = Rgb666(s[i], lo, hi);           // blue, red rising
    p[first + 4 + i] = Rgb666(hi, lo, s[4 - i]);   // magenta, blue falling
    p[first + 8 + i] = Rgb666(hi, s[i], lo);       // red, green rising
    p[first + 12 + i] = Rgb666(s[4 - i], hi, lo);  // yellow, red falling
    p[first + 16 + i] = Rgb666(lo, hi, s[i]);      // green, blue rising
    p[first + 20 + i] = Rgb666(lo, s[4 - i], hi);  // cyan, green falling
  }
}

constexpr std::array<Rgb666, 256> SixteenColourPalette() {
  std::array<Rgb666, 256> p{};
  for (int i = 0; i < 16; ++i) p[i] = kEgaColours[i];
  return p;
}

constexpr std::array<Rgb666, 256> TwoFiftySixColourPalette() {
  std::array<Rgb666, 256> p{};
  for (int i = 0; i < 16; ++i) p[i] = kEgaColours[i];
  for (int i = 0; i < 16; ++i) p[16 + i] = Rgb666::Grey(kGreyRamp[i]);
  for (int block = 0; block < 9; ++block) FillWheel(p, 32 + 24 * block, kWheelSteps[block]);
  return p;  // 248..255 stay black
}

constexpr std::array<Rgb666, 256> kSixteenColourDefault = SixteenColourPalette();
constexpr std::array<Rgb666, 256> kTwoFiftySixColourDefault = TwoFiftySixColourPalette();

}  // namespace

const ModeInfo& InfoOf(DisplayMode mode) { return kModes[static_cast<std::size_t>(mode)]; }

const std::array<Rgb666, 256>& DefaultPalette(DisplayMode mode) {
  return mode == DisplayMode::Vga13h ? kTwoFiftySixColourDefault : kSixteenColourDefault;
}

}  // namespace quavel
