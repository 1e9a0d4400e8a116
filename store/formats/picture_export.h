// The program's two picture stores as grey pictures, as the picture tool
// exports them and the monitor saves them:
//
//   SSTV frame (bank A000h)   320x200; value v (0..63) is the grey of colour
//                             register v of the SSTV grey palette on screen,
//                             round(v * 255 / 63); values above 63 as the
//                             screen's default register v shows them
//   fax plane (6000h, 7000h)  512x480; level g (0..15) is grey 17 g, two
//                             levels a byte, high nibble first
#pragma once

#include <cstdint>

#include "platform/banks.h"
#include "platform/picture_geometry.h"
#include "store/formats/grey_picture.h"

namespace quavel {

inline constexpr int kFaxPictureWidth = kScreenWidthDots - kFaxFirstColumn;  // 512 dots a line
inline constexpr int kFaxGreyStep = 17;

// The 8-bit grey the SSTV screen shows for frame value v.
std::uint8_t SstvGrey(std::uint8_t v);
GreyPicture SstvFramePicture(const Banks& banks);
GreyPicture FaxPlanePicture(const Banks& banks);

}  // namespace quavel
