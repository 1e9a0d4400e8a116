// The test-side fax signal: a tone schedule for the tone writer.
#include "tests/support/fax_signal.h"

namespace quavel::test {

namespace {

constexpr double kWhiteHz = 2300.0;
constexpr double kBlackHz = 1500.0;
// 4 * 0.512 ms = 2.048 ms for each half, so one white and black cycle lasts 4.096 ms.
constexpr double kStartHalfCycleSeconds = 4 * kFaxPixelSeconds;

// Appends a tone, merging it with the previous one of the same frequency.
void Add(std::vector<ToneSegment>& s, double hz, double seconds) {
  // Exact comparison is enough because equal tones come from the same constant or the same
  // FaxLevelHz call. An all-black line thus becomes one segment of 512 * 0.512 = 262.144 ms
  // instead of 512 short ones.
  if (!s.empty() && s.back().frequencyHz == hz) s.back().seconds += seconds;
  else s.push_back({hz, seconds});
}

}  // namespace

std::vector<ToneSegment> FaxSignalSchedule(const FaxPicture& picture, const FaxSignalOptions& options) {
  std::vector<ToneSegment> s;
  if (options.leadInSeconds > 0) Add(s, options.leadInHz, options.leadInSeconds);
  for (int i = 0; i < options.startCycles; ++i) {
    Add(s, kWhiteHz, kStartHalfCycleSeconds);
    Add(s, kBlackHz, kStartHalfCycleSeconds);
  }
  for (int i = 0; i < options.phasingLines; ++i) {
    Add(s, kFaxSyncHz, kFaxSyncSeconds);
    // White for as long as a line of pixels, so phasing and picture lines both last 5.12 + 262.144
    // = 267.264 ms.
    Add(s, kWhiteHz, kFaxPixels * kFaxPixelSeconds);
  }
  for (int y = 0; y < kFaxLines; ++y) {
    Add(s, kFaxSyncHz, kFaxSyncSeconds);
    for (int x = 0; x < kFaxPixels; ++x) Add(s, FaxLevelHz(picture(x, y)), kFaxPixelSeconds);
  }
  // If the last line ends in black pixels, the tail merges with them.
  if (options.tailSeconds > 0) Add(s, kBlackHz, options.tailSeconds);
  return s;
}

bool WriteFaxSignalWav(const std::string& path, const FaxPicture& picture, const FaxSignalOptions& options,
                       const ToneWriterOptions& audio) {
  return WriteToneWav(path, FaxSignalSchedule(picture, options), audio);
}

}  // namespace quavel::test
