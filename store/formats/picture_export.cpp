// The picture stores as grey pictures; see picture_export.h.
#include "store/formats/picture_export.h"

#include <cstddef>

#include "platform/display.h"

namespace quavel {

namespace {

// Two dots share a byte, so a 512-dot line takes 256 bytes.
constexpr int kFaxLineBytes = kFaxPictureWidth / 2;

}  // namespace

std::uint8_t SstvGrey(std::uint8_t v) {
  // Up to 63 the value itself is the grey on a six-bit scale. Above that it is a register number,
  // whose default colour is reduced to one grey.
  if (v <= 63) return EightBit(v);
  const Rgb666 c = DefaultPalette(DisplayMode::Vga13h)[v];
  return Luminance(EightBit(c.red), EightBit(c.green), EightBit(c.blue));
}

GreyPicture SstvFramePicture(const Banks& banks) {
  GreyPicture picture = BlankPicture(kFrameWidth, kFrameRows, 0);
  for (int y = 0; y < kFrameRows; ++y)
    for (int x = 0; x < kFrameWidth; ++x)
      picture.At(x, y) = SstvGrey(banks[kFrameBank][static_cast<std::size_t>(kFrameWidth * y + x)]);
  return picture;
}

GreyPicture FaxPlanePicture(const Banks& banks) {
  GreyPicture picture = BlankPicture(kFaxPictureWidth, kFaxLines, 0);
  for (int r = 0; r < kFaxLines; ++r) {
    for (int k = 0; k < kFaxLineBytes; ++k) {
      const std::size_t i =
          static_cast<std::size_t>(kFaxLineBytes) * static_cast<std::size_t>(r) + static_cast<std::size_t>(k);
      const std::uint8_t byte = i < 65536 ? banks[kFaxBankLow][i] : banks[kFaxBankHigh][i - 65536];
      // Byte A3h gives 10 * 17 = 170 on the left and 3 * 17 = 51 on the right; level 15 reaches
      // 255.
      picture.At(2 * k, r) = static_cast<std::uint8_t>(kFaxGreyStep * (byte >> 4));
      picture.At(2 * k + 1, r) = static_cast<std::uint8_t>(kFaxGreyStep * (byte & 0x0F));
    }
  }
  return picture;
}

}  // namespace quavel
