// 16-bit audio files read back whole, and where they sound, for the tests
// of what the programs send.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

namespace quavel::test {

struct WavSamples {
  int rate = 0;               // 0 when the file cannot be read
  std::vector<short> values;  // the first channel's
};

WavSamples ReadWavSamples(const std::filesystem::path& path);

// The times (ns, sample 0 at 0) of the first sample that sounds and of the
// end of the last; nullopt when none does or the file cannot be read.
std::optional<std::pair<std::int64_t, std::int64_t>> SoundingSpan(const std::filesystem::path& path);

}  // namespace quavel::test
