/*
 * Finds for each row the sideways move of the source that fits it best by mean square error, then
 * compares it with the picture's usual move. UsualMove comes first, on a clean reception, and its
 * result is handed to CountRowSlips. Both work in indices into Row::moved, not in columns: index 6
 * is no move, 0 is 6 columns left.
 */
#include "bench/colour/row_slips.h"

#include "bench/reception/row_match.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace quavel::bench {
namespace {

constexpr int kMinMove = -6, kMaxMove = 30;
constexpr double kLeastCorrelation = 0.5;

double Luma(colour::Rgb c) { return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b; }

struct Row {
  std::vector<double> got;
  std::vector<std::vector<double>> moved;  // [m - kMinMove][c]: the source moved m columns right
};

Row TableRow(const colour::ColourPicture& got, const colour::ColourPicture& want, int y) {
  Row row;
  // Every move is compared over the same columns, so the errors can be ranked: a width of 320 uses
  // columns 0 to 289.
  const int last = want.width - 1 - kMaxMove;
  for (int c = 0; c <= last; ++c) row.got.push_back(Luma(got.At(c, y)));
  for (int m = kMinMove; m <= kMaxMove; ++m) {
    row.moved.emplace_back();
    for (int c = 0; c <= last; ++c) row.moved.back().push_back(c - m < 0 ? 0 : Luma(want.At(c - m, y)));
  }
  return row;
}

std::size_t BestMove(const Row& row) {
  // Starts at no move and replaces it only for a smaller error, so a flat row stays there.
  std::size_t best = static_cast<std::size_t>(-kMinMove);
  double error = MeanSquare(row.got, row.moved[best]);
  for (std::size_t k = 0; k < row.moved.size(); ++k)
    if (const double e = MeanSquare(row.got, row.moved[k]); e < error) error = e, best = k;
  return best;
}

}  // namespace

int UsualMove(const colour::ColourPicture& got, const colour::ColourPicture& want) {
  std::vector<int> moves;
  for (int y = 0; y < want.height; ++y) moves.push_back(static_cast<int>(BestMove(TableRow(got, want, y))));
  std::nth_element(moves.begin(), moves.begin() + static_cast<long>(moves.size() / 2), moves.end());
  return moves[moves.size() / 2];
}

RowSlips CountRowSlips(const colour::ColourPicture& got, const colour::ColourPicture& want, int usualMove) {
  RowSlips s;
  const auto usual = static_cast<std::size_t>(usualMove);
  for (int y = 0; y < want.height; ++y) {
    const Row row = TableRow(got, want, y);
    // Rows that barely change over 3 columns cannot show a slip and enter no count.
    if (usual + 3 >= row.moved.size() || MeanSquare(row.moved[usual], row.moved[usual + 3]) < 25) continue;
    const std::size_t b = BestMove(row);
    if (Correlation(row.got, row.moved[b]) < kLeastCorrelation) {
      ++s.unread;
      continue;
    }
    ++s.readable;
    // Within 2 columns is no slip; adding on both sides avoids unsigned wrap when usual is below
    // 3.
    if (b + 3 > usual && b < usual + 3) continue;
    const double gain = MeanSquare(row.got, row.moved[usual]) - MeanSquare(row.got, row.moved[b]);
    const bool slipped = gain > 0.5 * MeanSquare(row.moved[usual], row.moved[b]);
    s.slipped += slipped;
    s.early += slipped && b > usual;
  }
  return s;
}

}  // namespace quavel::bench
