// Renders the raster stream the print writes into the page a 300-dpi page
// printer would put out: a US Letter sheet of 2550 x 3300 dots. Raster
// position (0, 0) lands at the top left corner of the printable area, a
// quarter inch from the left edge and half an inch from the top.
//
// Understood (ESC = 1Bh; a value may carry a sign):
//   ESC E          reset: ends raster graphics, cursor to the top; after
//                  something was drawn it ejects the page
//   ESC *t300R     raster resolution (300 dpi only)
//   ESC *r0A, 1A   start raster graphics at the left edge
//   ESC *p#Y       vertical position in dots, relative when signed
//   ESC *b#W data  one raster line of # bytes, most significant bit leftmost
//   ESC *rB, *rC   end raster graphics
// Parameter letters may be lower case (combined form). Everything else, a
// raster line off the page, a second page, or a stream that ends before its
// page is ejected, is refused with a message naming the byte offset.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace quavel {

inline constexpr int kPageWidthDots = 2550;   // 8.5 inches at 300 dpi
inline constexpr int kPageHeightDots = 3300;  // 11 inches
inline constexpr int kRasterLeftDots = 75;    // raster column 0 on the page
inline constexpr int kRasterTopDots = 150;    // raster row 0 on the page

class PclError : public std::runtime_error {
 public:
  explicit PclError(const std::string& message) : std::runtime_error(message) {}
};

struct PrintedPage {
  int widthDots = kPageWidthDots;
  int heightDots = kPageHeightDots;
  std::vector<std::uint8_t> ink;  // row-major, 1 = printer dot set (black)

  bool Ink(int x, int y) const {
    return ink[static_cast<std::size_t>(y) * static_cast<std::size_t>(widthDots) + static_cast<std::size_t>(x)] != 0;
  }
};

// The one page the stream prints. Throws PclError on anything it does not
// understand (see above).
PrintedPage RenderPclPage(std::span<const std::uint8_t> stream);

}  // namespace quavel
