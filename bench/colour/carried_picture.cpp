/*
 * Builds the picture a faultless reception could give and measures how far a received one lies
 * from it. CarriedPicture passes each source pixel through the colour differences the mode's form
 * can hold, so that loss is already in the target and PsnrOf scores only what reception added.
 */
#include "bench/colour/carried_picture.h"

#include <cmath>
#include <vector>

namespace quavel::bench {

using colour::ColourForm;
using colour::ColourRange;
using colour::Ycc;

namespace {

Ycc YccAt(const RgbImage& source, int x, int y) {
  const std::uint8_t* p = &source.rgb[static_cast<std::size_t>(3 * (y * source.width + x))];
  return colour::RgbToYcc(p[0], p[1], p[2], ColourRange::Full);
}

// The half-width difference over columns 2j and 2j + 1 at x's place.
Ycc HalfWidth(const RgbImage& source, int x, int y) {
  // Rounds down to the pair's left column: x = 7 gives 6, so columns 6 and 7 share one value.
  const int x0 = x / 2 * 2;
  const Ycc a = YccAt(source, x0, y), b = YccAt(source, x0 + 1, y);
  // y is only a filler; callers take ry and by and keep the pixel's own luminance.
  return {.y = 0, .ry = (a.ry + b.ry) / 2, .by = (a.by + b.by) / 2};
}

}  // namespace

colour::ColourPicture CarriedPicture(const RgbImage& source, const colour::ColourMode& mode) {
  colour::ColourPicture picture = colour::ColourPicture::Black(mode.width, mode.height);
  for (int y = 0; y < mode.height && y < source.height; ++y)
    for (int x = 0; x < mode.width && x < source.width; ++x) {
      Ycc c = YccAt(source, x, y);
      switch (mode.form) {
        case ColourForm::Rgb: {
          const std::uint8_t* p = &source.rgb[static_cast<std::size_t>(3 * (y * source.width + x))];
          picture.Set(x, y, colour::Rgb{p[0], p[1], p[2]});
          // Goes to the next pixel, past the YccToRgb below, so RGB modes keep the source bytes
          // exactly.
          continue;
        }
        case ColourForm::YChroma: {
          const Ycc h = HalfWidth(source, x, y);
          c.ry = h.ry, c.by = h.by;
          break;
        }
        case ColourForm::YChromaAlternate: {
          const int even = y / 2 * 2;
          c.ry = HalfWidth(source, x, even).ry;
          // Row 5 takes R-Y from row 4 and B-Y from row 5; the min keeps an unpaired last row
          // inside the source.
          c.by = HalfWidth(source, x, std::min(even + 1, source.height - 1)).by;
          break;
        }
        case ColourForm::YChromaPaired: {
          const int even = y / 2 * 2;
          const Ycc a = YccAt(source, x, even), b = YccAt(source, x, even + 1);
          c.ry = (a.ry + b.ry) / 2, c.by = (a.by + b.by) / 2;
          break;
        }
      }
      picture.Set(x, y, colour::YccToRgb(c, ColourRange::Full));
    }
  return picture;
}

Psnr PsnrOf(const colour::ColourPicture& got, const colour::ColourPicture& want, int firstRow, int lastRow) {
  if (lastRow < 0) lastRow = want.height;
  std::array<double, 3> sum{};
  long n = 0;
  for (int y = firstRow; y < lastRow; ++y)
    for (int x = 0; x < want.width; ++x, ++n) {
      const colour::Rgb a = got.At(x, y), b = want.At(x, y);
      const int d[3] = {a.r - b.r, a.g - b.g, a.b - b.b};
      for (int k = 0; k < 3; ++k) sum[static_cast<std::size_t>(k)] += d[k] * d[k];
    }
  // Identical pictures, or no rows at all, give 99 instead of infinity.
  auto db = [](double mse) { return mse <= 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse); };
  Psnr p;
  for (int k = 0; k < 3; ++k) p.rgb[static_cast<std::size_t>(k)] = db(sum[static_cast<std::size_t>(k)] / std::max(1L, n));
  // Pools the squared errors before the logarithm: channel errors of 0, 0 and 9 average 3, not the
  // mean of three dB figures.
  p.all = db((sum[0] + sum[1] + sum[2]) / std::max(1L, 3 * n));
  return p;
}

}  // namespace quavel::bench
