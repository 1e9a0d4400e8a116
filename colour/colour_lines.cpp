/*
 * Builds the picture from each radio line's channel readings, starting from black so that a line
 * not received leaves its rows black. The mode's form decides how channels combine: RGB scans are
 * rounded straight to bytes, while the colour-difference forms share one row writer that converts
 * to RGB.
 */
#include "colour/colour_lines.h"

#include <algorithm>
#include <cmath>

namespace quavel::colour {
namespace {

// The value at column x of a row of `width` from a scan of its dots (all of
// the width, or half of it: each dot then covers two columns).
double At(const std::vector<float>& v, int x, int width) {
  // A missing scan reads as 128, mid-scale, which for a colour difference means no colour.
  if (v.empty()) return 128;
  const auto n = static_cast<long>(v.size());
  // With 160 dots across 320 columns, columns 0 and 1 read dot 0 and column 319 reads dot 159.
  return v[static_cast<std::size_t>(std::min(n - 1, static_cast<long>(x) * n / width))];
}

// The line nearest k (its pair's partner first) that carries `c`.
const LineValues* Carrier(const std::vector<LineValues>& lines, int k, Channel c) {
  const int n = static_cast<int>(lines.size());
  auto carries = [&](int j) { return j >= 0 && j < n && lines[j].received && !lines[j].Of(c).empty(); };
  if (carries(k)) return &lines[static_cast<std::size_t>(k)];
  // The pair follows the line's odd flag, not its index; a partner outside the picture is rejected
  // by the bounds test in carries.
  const int partner = lines[static_cast<std::size_t>(k)].odd ? k - 1 : k + 1;
  if (carries(partner)) return &lines[static_cast<std::size_t>(partner)];
  // Searches outward one line at a time; at equal distance the earlier line wins.
  for (int d = 1; d < n; ++d) {
    if (carries(k - d)) return &lines[static_cast<std::size_t>(k - d)];
    if (carries(k + d)) return &lines[static_cast<std::size_t>(k + d)];
  }
  return nullptr;
}

void SetRow(ColourPicture& picture, int row, const std::vector<float>& y, const std::vector<float>* ry,
            const std::vector<float>* by, ColourRange range) {
  static const std::vector<float> kNone;
  for (int x = 0; x < picture.width; ++x) {
    const Ycc ycc{.y = At(y, x, picture.width), .ry = At(ry ? *ry : kNone, x, picture.width),
                  .by = At(by ? *by : kNone, x, picture.width)};
    picture.Set(x, row, YccToRgb(ycc, range));
  }
}

// Rounds, then clamps, so 254.6 gives 255 and -3 gives 0 instead of wrapping.
std::uint8_t Byte(double v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

}  // namespace

ColourPicture AssemblePicture(const ColourMode& mode, const std::vector<LineValues>& lines, ColourRange range) {
  ColourPicture picture = ColourPicture::Black(mode.width, mode.height);
  const int w = mode.width;
  for (int k = 0; k < static_cast<int>(lines.size()); ++k) {
    const LineValues& line = lines[static_cast<std::size_t>(k)];
    if (!line.received) continue;
    switch (mode.form) {
      case ColourForm::Rgb:
        for (int x = 0; x < w; ++x)
          picture.Set(x, k,
                      Rgb{Byte(At(line.Of(Channel::Red), x, w)), Byte(At(line.Of(Channel::Green), x, w)),
                          Byte(At(line.Of(Channel::Blue), x, w))});
        break;
      case ColourForm::YChroma:
        SetRow(picture, k, line.Of(Channel::Y), &line.Of(Channel::RY), &line.Of(Channel::BY), range);
        break;
      case ColourForm::YChromaAlternate: {
        // A line normally carries just one difference, so the other is borrowed from its partner
        // or the nearest line having it.
        const LineValues* ry = Carrier(lines, k, Channel::RY);
        const LineValues* by = Carrier(lines, k, Channel::BY);
        SetRow(picture, k, line.Of(Channel::Y), ry ? &ry->Of(Channel::RY) : nullptr,
               by ? &by->Of(Channel::BY) : nullptr, range);
        break;
      }
      case ColourForm::YChromaPaired:
        SetRow(picture, 2 * k, line.Of(Channel::Y), &line.Of(Channel::RY), &line.Of(Channel::BY), range);
        SetRow(picture, 2 * k + 1, line.Of(Channel::YSecond), &line.Of(Channel::RY), &line.Of(Channel::BY), range);
        break;
    }
  }
  return picture;
}

}  // namespace quavel::colour
