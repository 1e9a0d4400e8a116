/*
 * Builds a complete PNG in memory from packed grey or RGB pixels. FastPngBytes has FilteredRows
 * put a filter byte before each row, deflates the result in a single zlib call, then writes the
 * signature and the chunks IHDR, IDAT and IEND in that order. AppendChunk frames each chunk with
 * its length and checksum. A refused size or channel count, or a zlib failure, comes back as
 * nullopt before any output is built.
 */
#include "store/formats/png_stream.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

namespace quavel {
namespace {

// Most significant byte first, as PNG stores its numbers: 320 becomes 00 00 01 40.
void AppendBig32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// A chunk: length, type, data, CRC of type and data.
void AppendChunk(std::vector<std::uint8_t>& out, std::string_view type, const std::uint8_t* data, std::size_t size) {
  AppendBig32(out, static_cast<std::uint32_t>(size));
  // The checksum starts at the type, so the length just written has to stay out of it.
  const std::size_t typeAt = out.size();
  out.insert(out.end(), type.begin(), type.end());
  // IEND has no data and passes a null pointer, which must not enter pointer arithmetic.
  if (size > 0) out.insert(out.end(), data, data + size);
  const uLong crc = crc32(0L, out.data() + typeAt, static_cast<uInt>(out.size() - typeAt));
  AppendBig32(out, static_cast<std::uint32_t>(crc));
}

// Each row behind its filter byte: the first row as it is, the others as
// their difference from the row above (filter "up").
std::vector<std::uint8_t> FilteredRows(int height, std::size_t stride, const std::uint8_t* pixels) {
  // One extra byte a row holds the filter number: 320x200 RGB needs 200 * 961 = 192,200 bytes.
  std::vector<std::uint8_t> rows(static_cast<std::size_t>(height) * (stride + 1));
  std::uint8_t* row = rows.data();
  for (int y = 0; y < height; ++y, row += stride + 1) {
    const std::uint8_t* here = pixels + static_cast<std::size_t>(y) * stride;
    row[0] = y == 0 ? 0 : 2;
    if (y == 0) {
      std::copy(here, here + stride, row + 1);
    } else {
      const std::uint8_t* above = here - stride;
      // The difference wraps modulo 256 and the decoder's addition wraps back: 10 under 250 is
      // stored as 16, and 16 + 250 gives 10 again. It is taken from the unfiltered row above.
      for (std::size_t i = 0; i < stride; ++i) row[i + 1] = static_cast<std::uint8_t>(here[i] - above[i]);
    }
  }
  return rows;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> FastPngBytes(int width, int height, int channels,
                                                      const std::uint8_t* pixels) {
  if (width <= 0 || height <= 0 || (channels != 1 && channels != 3)) return std::nullopt;
  const std::size_t stride = static_cast<std::size_t>(width) * static_cast<std::size_t>(channels);
  const std::vector<std::uint8_t> rows = FilteredRows(height, stride, pixels);
  // compressBound gives the worst-case size, so the output buffer cannot be too small. compress2
  // then sets packedSize to the real length, and only that many bytes go into IDAT.
  uLongf packedSize = compressBound(static_cast<uLong>(rows.size()));
  std::vector<std::uint8_t> packed(packedSize);
  if (compress2(packed.data(), &packedSize, rows.data(), static_cast<uLong>(rows.size()), Z_BEST_SPEED) != Z_OK)
    return std::nullopt;

  std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  out.reserve(out.size() + packedSize + 64);
  // Bytes 0..3 hold the width and 4..7 the height. Bytes 10..12 stay zero: deflate, the standard
  // filter set, no interlacing.
  std::array<std::uint8_t, 13> header{};
  for (int i = 0; i < 4; ++i) {
    header[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(width) >> (24 - 8 * i));
    header[static_cast<std::size_t>(4 + i)] =
        static_cast<std::uint8_t>(static_cast<std::uint32_t>(height) >> (24 - 8 * i));
  }
  header[8] = 8;                        // bits per sample
  header[9] = channels == 3 ? 2 : 0;    // colour type: RGB or grey
  AppendChunk(out, "IHDR", header.data(), header.size());
  AppendChunk(out, "IDAT", packed.data(), packedSize);
  AppendChunk(out, "IEND", nullptr, 0);
  return out;
}

}  // namespace quavel
