// The program's own fax at the recording rates a sound card offers: the
// transmitter's tones, as the simulated interface sends them, rendered into a
// WAV at each rate and received again. Every rate must give the picture back
// as it was sent, however few samples a pixel has.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/common/headless_station.h"
#include "interface/registers.h"
#include "platform/device/audio_backends.h"
#include "platform/device/tone_renderer.h"
#include "tests/engine/engine_rig.h"
#include "tests/support/tone_writer.h"

namespace quavel::test {
namespace {

constexpr int kWidth = 512, kLines = 480;

// Bands of all 16 levels across the line, a level every 24 columns (steps of
// one and the 15 -> 0 step from white to black), three levels on every 10
// lines, so that the picture's place is plain.
int SentLevel(int x, int y) { return (x / 24 + 3 * (y / 10)) % 16; }

// The level a steady tone of sent level g reads: the converter's law
// 65 + 0.225 (f - 1500 Hz) for f = 1500 + g 800 / 15 Hz, then FaxGreyMap.
int ReadLevel(int g) { return ReferenceFaxGrey(65 + 12 * g); }

// The tone changes the interface sends, kept with their times.
class ToneLog final : public ToneSink {
 public:
  explicit ToneLog(std::vector<std::pair<DeviceTime, std::uint8_t>>& changes) : changes_(changes) {}
  void ToneAt(DeviceTime t, std::uint8_t code) override { changes_.emplace_back(t, code); }
  void AdvanceTo(DeviceTime) override {}
  void Finish(DeviceTime t) override { changes_.emplace_back(t, iface::kNoTone); }

 private:
  std::vector<std::pair<DeviceTime, std::uint8_t>>& changes_;
};

// Byte i of the fax plane (two pixels, the left one high): 256 a line, lines
// 0..255 in the low bank.
std::uint8_t& PlaneByte(Banks& banks, int i) {
  return i < 65536 ? banks[kFaxBankLow][static_cast<std::size_t>(i)]
                   : banks[kFaxBankHigh][static_cast<std::size_t>(i - 65536)];
}

// The tone changes of the picture sent with mode 3, the last one its end.
std::vector<std::pair<DeviceTime, std::uint8_t>> SendPicture() {
  std::vector<std::pair<DeviceTime, std::uint8_t>> changes;
  HeadlessStation station(MakeSilence(), std::make_unique<ToneLog>(changes));
  for (int i = 0; i < kWidth * kLines / 2; ++i) {
    const int x = 2 * (i % 256), y = i / 256;
    PlaneByte(station.banks, i) = static_cast<std::uint8_t>(SentLevel(x, y) << 4 | SentLevel(x + 1, y));
  }
  PrepareToneGenerator(station.ports, station.portBase);
  station.Run(3);
  station.ports.Out(station.portBase, iface::kNoTone);
  station.device.Finish();
  return changes;
}

// The tones rendered at `rateHz` the way the interface's own output renders
// them, as a 16-bit WAV.
void WriteAtRate(const std::string& path, const std::vector<std::pair<DeviceTime, std::uint8_t>>& changes, int rateHz) {
  ToneRenderer renderer(rateHz, 0.5);
  std::vector<std::int16_t> pcm;
  std::vector<float> block;
  for (const auto& [t, code] : changes) {
    const auto at = static_cast<std::size_t>(SampleIndexAt(t, rateHz));
    if (at > pcm.size()) {
      block.resize(at - pcm.size());
      renderer.Render(static_cast<std::int64_t>(pcm.size()), static_cast<int>(block.size()), block.data());
      for (const float s : block) pcm.push_back(static_cast<std::int16_t>(std::lround(s * 32767.0f)));
    }
    renderer.ChangeAt(static_cast<std::int64_t>(pcm.size()), code);
  }
  std::ofstream(path, std::ios::binary) << WavFileBytes(pcm, rateHz);
}

// The levels mode 2 (autostart, recorded) receives from the recording; a
// reception still waiting for lines when the recording ends is stopped.
std::vector<int> Receive(const std::string& path) {
  QuitRule atEnd;
  atEnd.atInputEnd = true;
  HeadlessStation station(OpenRecording(path), MakeNoOutput(), atEnd);
  for (int v = 0; v < 256; ++v) station.banks[kTableBank][v] = ReferenceFaxGrey(v);
  station.Run(2);
  std::vector<int> levels(kWidth * kLines);
  for (int i = 0; i < kWidth * kLines / 2; ++i) {
    const std::uint8_t b = PlaneByte(station.banks, i);
    levels[static_cast<std::size_t>(2 * i)] = b >> 4;
    levels[static_cast<std::size_t>(2 * i + 1)] = b & 0x0F;
  }
  return levels;
}

// Three or more columns from a change of level (a band's edge, the line's end).
bool Steady(int x) { return x % 24 >= 3 && x % 24 <= 20 && x <= kWidth - 4; }

struct Match {
  int dx = 0, dy = 0;          // received (x, y) shows sent (x + dx, y - dy)
  double meanError = 0;        // in levels, over every pixel compared
  long steady = 0, close = 0;  // steady pixels, and those within one level
};

// How well the received levels show the sent picture at one offset.
Match MatchAt(const std::vector<int>& got, int dx, int dy) {
  Match m{dx, dy};
  long error = 0, pixels = 0;
  for (int y = dy; y < kLines; ++y)
    for (int x = std::max(0, -dx); x < std::min(kWidth, kWidth - dx); ++x) {
      const int xs = x + dx;
      const int d = std::abs(got[static_cast<std::size_t>(kWidth * y + x)] - ReadLevel(SentLevel(xs, y - dy)));
      ++pixels;
      error += d;
      if (!Steady(xs)) continue;
      ++m.steady;
      m.close += d <= 1;
    }
  m.meanError = static_cast<double>(error) / static_cast<double>(pixels);
  return m;
}

// The offset (phasing lines above, columns cut at the left) that matches best.
Match BestMatch(const std::vector<int>& got) {
  Match best = MatchAt(got, 0, 0);
  for (int dy = 0; dy <= 25; ++dy)
    for (int dx = -4; dx <= 16; ++dx) {
      const Match m = MatchAt(got, dx, dy);
      if (m.meanError < best.meanError) best = m;
    }
  return best;
}

class FaxAtRate : public ::testing::TestWithParam<int> {
 protected:
  static void SetUpTestSuite() { changes_ = new std::vector<std::pair<DeviceTime, std::uint8_t>>(SendPicture()); }
  static void TearDownTestSuite() {
    delete changes_;
    changes_ = nullptr;
  }
  static std::vector<std::pair<DeviceTime, std::uint8_t>>* changes_;
};
std::vector<std::pair<DeviceTime, std::uint8_t>>* FaxAtRate::changes_ = nullptr;

TEST_P(FaxAtRate, ComesBackAsSent) {
  const int rateHz = GetParam();
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("quavel-fax-rate-" + std::to_string(::getpid()) + "-" + std::to_string(rateHz) + ".wav"))
                               .string();
  WriteAtRate(path, *changes_, rateHz);
  const std::vector<int> got = Receive(path);
  std::filesystem::remove(path);
  const Match m = BestMatch(got);
  const double share = static_cast<double>(m.close) / static_cast<double>(m.steady);
  std::printf("%d Hz: %d lines down, %d columns left, %.2f %% within one level, mean error %.3f\n", rateHz, m.dy, m.dx,
              100 * share, m.meanError);
  EXPECT_GE(m.dy, 9);
  EXPECT_LE(m.dy, 12);
  EXPECT_GT(m.steady, 150000);
  EXPECT_GE(share, 0.995) << m.close << " of " << m.steady << " steady pixels within one level";
  // Edges included, the error stays that of a clean signal: no noise rule blurs them.
  EXPECT_LT(m.meanError, 0.1);
}

INSTANTIATE_TEST_SUITE_P(Rates, FaxAtRate, ::testing::Values(6000, 7000, 7350, 8000, 11025, 48000),
                         [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param) + "Hz"; });

}  // namespace
}  // namespace quavel::test
