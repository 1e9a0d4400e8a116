// Fax pictures through real audio: the engine's transmitter writes a WAV
// through the simulated interface, and each of the four receive choices takes
// the picture back from it; the test-side generator's recordings are received
// as well, clean and with noise. The receptions keep their counts, so the
// received picture is offset from the sent one (autostart begins inside the
// phasing lines, the live choices sample a few periods late); the offset is
// found by correlation and checked against what the counts give.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "app/common/headless_station.h"
#include "interface/registers.h"
#include "platform/device/audio_backends.h"
#include "tests/engine/engine_rig.h"
#include "tests/support/fax_signal.h"

namespace quavel::test {
namespace {

// A 16-step wedge across the line, shifted one step every 20 lines.
int SentLevel(int x, int y) { return (x / 32 + y / 20) % 16; }
// Pixels away from the wedge's step edges, where the level is steady.
bool Interior(int x, int y) { return x % 32 >= 4 && x % 32 <= 27 && y % 20 >= 2 && y % 20 <= 17; }

// The level a steady tone of sent level g comes back as: the converter's
// tone curve 65 + 0.225 (f - 1500 Hz), then FaxGreyMap.
int ReturnedLevel(int g) {
  const double f = FaxLevelHz(g);
  const long v = std::clamp(std::lround(65 + 0.225 * (f - 1500.0)), 0L, 255L);
  return ReferenceFaxGrey(static_cast<int>(v));
}

struct Reception {
  std::vector<std::uint8_t> plane;  // 480 x 512 levels
  int At(int x, int y) const { return plane[static_cast<std::size_t>(512 * y + x)]; }
};

std::string TempWav(const std::string& name) {
  return (std::filesystem::temp_directory_path() / ("quavel-fax-" + std::to_string(::getpid()) + "-" + name)).string();
}

// Sends the wedge with mode 3 as the shell does: prepare, run, tone off.
void SendWedge(const std::string& path) {
  HeadlessStation station(MakeSilence(), CreateWavOutput(path));
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 512; x += 2) {
      const int i = 256 * y + x / 2;
      const auto b = static_cast<std::uint8_t>(SentLevel(x, y) * 16 + SentLevel(x + 1, y));
      (i < 65536 ? station.banks[kFaxBankLow][i] : station.banks[kFaxBankHigh][i - 65536]) = b;
    }
  PrepareToneGenerator(station.ports, station.portBase);
  station.Run(3);
  station.ports.Out(station.portBase, 0xFF);
  station.device.Finish();
}

// Receives a recording with `mode`, starting `skipSeconds` into it.
Reception Receive(const std::string& path, std::uint8_t mode, double skipSeconds = 0) {
  auto station = std::make_unique<HeadlessStation>(OpenRecording(path), MakeNoOutput());
  if (skipSeconds > 0) station->device.AdvanceTo(DeviceTime::Seconds(skipSeconds));
  for (int v = 0; v < 256; ++v) station->banks[kTableBank][v] = ReferenceFaxGrey(v);
  station->display.SetMode(DisplayMode::Vga12h);
  station->Run(mode);
  Reception r;
  r.plane.resize(480 * 512);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 512; ++x) {
      const int i = 256 * y + x / 2;
      const std::uint8_t b = i < 65536 ? station->banks[kFaxBankLow][i] : station->banks[kFaxBankHigh][i - 65536];
      const int level = x % 2 == 0 ? b >> 4 : b & 0x0F;
      r.plane[static_cast<std::size_t>(512 * y + x)] = static_cast<std::uint8_t>(level);
      // The screen shows what the plane holds.
      EXPECT_EQ(station->display.Dot(128 + x, y), level);
      if (station->display.Dot(128 + x, y) != level) return r;
    }
  return r;
}

// Received pixel (x, y) shows sent pixel (x + dx, y - dy).
struct Offset {
  int dx = 0, dy = 0;
};

struct Comparison {
  int compared = 0, exact = 0, withinOne = 0;
};

// Compares the steady interior of the wedge's steps, or (for the offset
// search, where the step edges decide) every pixel.
Comparison Compare(const Reception& r, Offset o, bool interiorOnly = true) {
  Comparison c;
  // The search looks at every third line, which keeps it quick.
  const int rowStep = interiorOnly ? 1 : 3;
  for (int ys = 0; ys < 480; ys += rowStep)
    for (int xs = 0; xs < 512; ++xs) {
      const int xr = xs - o.dx, yr = ys + o.dy;
      if ((interiorOnly && !Interior(xs, ys)) || xr < 0 || xr >= 512 || yr < 0 || yr >= 480) continue;
      const int want = ReturnedLevel(SentLevel(xs, ys));
      const int got = r.At(xr, yr);
      ++c.compared;
      c.exact += got == want;
      c.withinOne += std::abs(got - want) <= 1;
    }
  return c;
}

Offset FindOffset(const Reception& r) {
  Offset best;
  int bestScore = -1;
  for (int dy = 0; dy <= 25; ++dy)
    for (int dx = -4; dx <= 16; ++dx) {
      const int score = Compare(r, {dx, dy}, false).exact;
      if (score > bestScore) bestScore = score, best = {dx, dy};
    }
  return best;
}

class FaxRoundTrip : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    path_ = new std::string(TempWav("sent.wav"));
    SendWedge(*path_);
  }
  static void TearDownTestSuite() {
    std::remove(path_->c_str());
    delete path_;
  }
  static std::string* path_;
};
std::string* FaxRoundTrip::path_ = nullptr;

// Seconds of the transmitter's signal before phasing line `n` begins:
// lead-in and start signal, 512 + 9760 periods of 512 us.
double PhasingLineSeconds(double n) { return (512 + 9760 + 522 * n) * 512e-6; }

TEST_F(FaxRoundTrip, EachReceiveChoiceGetsThePictureBack) {
  struct Case {
    std::uint8_t mode;
    double skipSeconds;  // where the operator starts it (manual: amid phasing line 5)
    int dyLow, dyHigh;   // phasing lines shown above the picture
    int dxLow, dxHigh;   // columns the picture stands left of its place
  };
  const Case cases[] = {
      // Autostart: the 13671-period wait ends about 9 lines into phasing.
      {1, 0, 9, 12, 4, 8},
      {2, 0, 9, 12, -1, 2},
      // Manual live: lines timed from the end of phasing line 6's sync:
      // 14 phasing lines, pixels 11 periods after the pulse's end.
      {5, PhasingLineSeconds(5.5), 14, 14, 9, 12},
      // Manual recorded: the first line is the one after the next sync.
      {6, PhasingLineSeconds(5.5), 13, 13, -1, 2},
  };
  for (const Case& c : cases) {
    const Reception r = Receive(*path_, c.mode, c.skipSeconds);
    const Offset o = FindOffset(r);
    std::printf("mode %d: picture %d lines down, %d columns left\n", c.mode, o.dy, o.dx);
    EXPECT_GE(o.dy, c.dyLow) << int(c.mode);
    EXPECT_LE(o.dy, c.dyHigh) << int(c.mode);
    EXPECT_GE(o.dx, c.dxLow) << int(c.mode);
    EXPECT_LE(o.dx, c.dxHigh) << int(c.mode);
    const Comparison cmp = Compare(r, o);
    EXPECT_GT(cmp.compared, 130000) << int(c.mode);
    EXPECT_EQ(cmp.exact, cmp.compared) << int(c.mode);
    // Above the picture: the white of the phasing lines.
    for (int y = 0; y + 1 < o.dy; ++y) EXPECT_EQ(r.At(256, y), 15) << int(c.mode) << " row " << y;
  }
}

struct GeneratorCase {
  int sampleRate;
  double snrDb;
  std::uint8_t mode;
};

class FaxFromGenerator : public ::testing::TestWithParam<GeneratorCase> {};

TEST_P(FaxFromGenerator, RecordingIsReceived) {
  const GeneratorCase c = GetParam();
  const std::string path = TempWav("gen-" + std::to_string(c.sampleRate) + "-" + std::to_string(int(c.snrDb)) + ".wav");
  ToneWriterOptions audio;
  audio.sampleRate = c.sampleRate;
  audio.snrDb = c.snrDb;
  ASSERT_TRUE(WriteFaxSignalWav(path, SentLevel, {}, audio));
  const Reception r = Receive(path, c.mode);
  std::remove(path.c_str());
  const Offset o = FindOffset(r);
  std::printf("%d Hz, SNR %g dB, mode %d: picture %d lines down, %d columns left\n", c.sampleRate, c.snrDb, c.mode,
              o.dy, o.dx);
  EXPECT_GE(o.dy, 9);
  EXPECT_LE(o.dy, 12);
  const Comparison cmp = Compare(r, o);
  EXPECT_GT(cmp.compared, 130000);
  if (c.snrDb == 0) EXPECT_EQ(cmp.exact, cmp.compared);
  else EXPECT_GE(cmp.withinOne, 0.95 * cmp.compared) << cmp.withinOne << " of " << cmp.compared;
}

INSTANTIATE_TEST_SUITE_P(RatesAndNoise, FaxFromGenerator,
                         ::testing::Values(GeneratorCase{11025, 0, 2}, GeneratorCase{48000, 0, 2},
                                           GeneratorCase{11025, 0, 1}, GeneratorCase{48000, 0, 1},
                                           GeneratorCase{11025, 10, 2}, GeneratorCase{11025, 10, 1},
                                           GeneratorCase{48000, 10, 2}, GeneratorCase{48000, 10, 1}),
                         [](const ::testing::TestParamInfo<GeneratorCase>& info) {
                           const GeneratorCase& c = info.param;
                           return "Rate" + std::to_string(c.sampleRate) + "Snr" + std::to_string(int(c.snrDb)) +
                                  "Mode" + std::to_string(c.mode);
                         });

}  // namespace
}  // namespace quavel::test
