// The lean of a received picture; see slant.h.
#include "app/monitor/slant.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "store/picture_export.h"

namespace quavel::monitor {

namespace {

constexpr int kMaxShift = 2;
constexpr int kSstvFirstColumn = 37;

}  // namespace

double SlantOverHeight(const Banks& banks, bool fax) {
  const GreyPicture picture = fax ? FaxPlanePicture(banks) : SstvFramePicture(banks);
  const int left = fax ? 0 : kSstvFirstColumn;
  const int width = picture.width, height = picture.height;
  // Summed shift of each row against the first, and a line through them.
  double drift = 0, sn = 0, sd = 0, snn = 0, snd = 0;
  int rows = 0;
  for (int y = 1; y < height; ++y) {
    long best = -1;
    int bestShift = 0;
    for (int shift = -kMaxShift; shift <= kMaxShift; ++shift) {
      long cost = 0;
      for (int x = left + kMaxShift; x < width - kMaxShift; ++x)
        cost += std::abs(picture.At(x, y) - picture.At(x + shift, y - 1));
      // Ties go to the smaller shift, so a flat picture shows no lean.
      if (best < 0 || cost < best || (cost == best && std::abs(shift) < std::abs(bestShift))) {
        best = cost;
        bestShift = shift;
      }
    }
    drift -= bestShift;  // row y matches row y - 1 at x + shift: the picture moved by -shift
    sn += y;
    sd += drift;
    snn += static_cast<double>(y) * y;
    snd += y * drift;
    ++rows;
  }
  const double det = rows * snn - sn * sn;
  if (rows < 2 || det <= 0) return 0;
  return (rows * snd - sn * sd) / det * height;
}

}  // namespace quavel::monitor
