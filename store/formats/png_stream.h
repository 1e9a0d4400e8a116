// 8-bit PNG bytes encoded for speed: every row filtered by its difference
// from the row above, deflated at zlib's fastest level. The monitor writes
// each picture and thumbnail this way; the pixels are the same as through
// the slower, tighter writer, the files somewhat larger.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace quavel {

// The PNG of `width` x `height` pixels of `channels` bytes each (1 grey,
// 3 RGB), rows packed; nullopt when the size is empty or zlib fails.
std::optional<std::vector<std::uint8_t>> FastPngBytes(int width, int height, int channels,
                                                      const std::uint8_t* pixels);

}  // namespace quavel
