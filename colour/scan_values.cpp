/*
 * Turns one scan of a radio line into a level from 0 to 255 for each dot. The mode's form and the
 * part's channel choose the picture rows, the dot's share of the width chooses the columns, and
 * the mean over that block is the dot's level.
 */
#include "colour/scan_values.h"

#include <algorithm>

#include "colour/grey_modes.h"

namespace quavel::colour {
namespace {

struct RowSpan {
  int first = 0, count = 1;
};

// The picture rows a channel of radio line `line` is made from.
RowSpan RowsOf(const ColourMode& mode, int line, Channel channel) {
  switch (mode.form) {
    case ColourForm::YChromaAlternate: return channel == Channel::Y ? RowSpan{line, 1} : RowSpan{line - line % 2, 2};
    case ColourForm::YChromaPaired:
      if (channel == Channel::Y) return {2 * line, 1};
      if (channel == Channel::YSecond) return {2 * line + 1, 1};
      return {2 * line, 2};
    case ColourForm::Rgb:
    case ColourForm::YChroma: break;
  }
  return {line, 1};
}

// The value of one channel at one pixel.
double PixelValue(const ColourPicture& picture, int x, int y, Channel channel, ColourRange range) {
  const Rgb c = picture.At(x, y);
  switch (channel) {
    case Channel::Red: return c.r;
    case Channel::Green: return c.g;
    case Channel::Blue: return c.b;
    default: break;
  }
  const Ycc ycc = RgbToYcc(c.r, c.g, c.b, range);
  if (channel == Channel::RY) return ycc.ry;
  if (channel == Channel::BY) return ycc.by;
  return ycc.y;
}

}  // namespace

std::vector<double> ScanValues(const ColourPicture& picture, const ColourMode& mode, int line, const LinePart& part,
                               ColourRange range) {
  Channel channel = part.channel;
  if (channel == Channel::Chroma) channel = line % 2 == 0 ? Channel::RY : Channel::BY;
  if (IsGrey(mode)) range = ColourRange::Full;
  const RowSpan rows = RowsOf(mode, line, part.channel);
  std::vector<double> values(static_cast<std::size_t>(part.dots));
  for (int d = 0; d < part.dots; ++d) {
    const int x0 = d * picture.width / part.dots;
    // At least one column, so count is never zero: with 320 dots from 160 pixels, dots 0 and 1
    // both read column 0.
    const int x1 = std::max(x0 + 1, (d + 1) * picture.width / part.dots);
    double sum = 0;
    int count = 0;
    for (int r = 0; r < rows.count; ++r) {
      // A row past the bottom repeats the last one, as for a pair begun on the final row of an odd
      // height.
      const int y = std::clamp(rows.first + r, 0, picture.height - 1);
      for (int x = x0; x < x1; ++x, ++count) sum += PixelValue(picture, x, y, channel, range);
    }
    values[static_cast<std::size_t>(d)] = std::clamp(sum / count, 0.0, 255.0);
  }
  return values;
}

}  // namespace quavel::colour
