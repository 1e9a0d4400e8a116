// SSTV through real audio and the simulated interface at 0378h: both transmit
// modes sent to a WAV and received again (round trip, station label stamp
// included), and the corpus recordings of an independent encoder received
// with the matching choice and compared with their source pictures (PSNR).
// Geometry comes from the line timings: a sample s taken (s + 1.25) periods
// of 512 us after the end of a sync pulse, dots at the sender's dot length.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/common/headless_station.h"
#include "console/program.h"
#include "display/labels.h"
#include "interface/registers.h"
#include "platform/device/audio_backends.h"
#include "platform/png_file.h"
#include "tests/support/test_rig.h"

namespace quavel::test {
namespace {

constexpr double kPeriodMs = 0.512;

// The SSTV frame `mode` receives from the recording at `path`.
BankBytes ReceiveRecording(std::uint8_t mode, const std::string& path) {
  HeadlessStation station(OpenRecording(path), MakeNoOutput());
  PrepareSstvScreen(station);
  station.Run(mode);
  return station.banks[kFrameBank];
}

// ---------------------------------------------------------------- round trip

double TestPicture(int x, int y) { return 30 + 28 * std::sin(2 * M_PI * x / 128.0) * std::cos(2 * M_PI * y / 80.0); }

struct RoundTrip {
  const char* name;
  std::uint8_t sendMode, receiveMode;
};

class SstvRoundTrip : public ::testing::TestWithParam<RoundTrip> {
 protected:
  TempDir dir;
};

// Frame rows in the order a transmission's lines carry them.
std::vector<int> SentRows(std::uint8_t sendMode) {
  std::vector<int> rows;
  const int count = sendMode == 20 ? 100 : 200, step = sendMode == 20 ? 2 : 1;
  for (int i = 0; i < count; ++i) {
    rows.push_back(i * step);
    if ((i + 1) % 5 == 0) rows.push_back(i * step);
  }
  return rows;
}

TEST_P(SstvRoundTrip, PictureComesBackWithinOneLevel) {
  const RoundTrip m = GetParam();
  BankBytes sent{};
  {
    HeadlessStation sender(MakeSilence(), CreateWavOutput("tx.wav"));
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x)
        sender.banks[kFrameBank][320 * y + x] = static_cast<std::uint8_t>(std::lround(TestPicture(x, y)));
    for (int i = 0; i < 885; ++i) sender.banks[kTableBank][512 + i] = ((i % 59) / 4 + (i / 59) / 5) % 2 ? 60 : 0;
    Program program(sender.pc);
    StampSstvLabel(program);
    sent = sender.banks[kFrameBank];
    PrepareToneGenerator(sender.ports, sender.portBase);
    sender.Run(m.sendMode);
    WriteTone(sender.ports, sender.portBase, 0xFF);
    sender.device.Finish();
  }
  ASSERT_TRUE(std::filesystem::exists("tx.wav"));

  const BankBytes got = ReceiveRecording(m.receiveMode, "tx.wav");
  const auto rows = SentRows(m.sendMode);

  // Received line k + 1 carries sent line k (the header's last pulse arms
  // the first line). Search the sample offset o: sample s is sent pixel s + o.
  struct Score {
    int offset = 0, close = 0, compared = 0;
  } best;
  for (int o = -3; o <= 3; ++o) {
    Score score{o};
    if (m.receiveMode == 11) {
      for (int k = 1; k < 100; ++k)
        for (int s = 0; s < 120; ++s) {
          const int pixel = s + o;
          if (pixel < 0 || pixel >= 120) continue;
          const int want = sent[320 * rows[k - 1] + 57 + 2 * pixel];
          ++score.compared;
          score.close += std::abs(got[320 * 2 * k + 80 + 2 * s] - want) <= 1;
        }
    } else {
      for (int j = 1; j < 200; ++j)
        for (int s = 0; s < 283; ++s) {
          const int pixel = s - 13 + o;  // 13 porch periods before the first pixel
          if (pixel < 0 || pixel >= 256) continue;
          const int want = sent[320 * rows[j - 1] + 64 + pixel];
          ++score.compared;
          score.close += std::abs(got[320 * j + 37 + s] - want) <= 1;
        }
    }
    if (score.close > best.close) best = score;
  }
  std::printf("[ figures  ] %s: %d of %d pixels within one level (%.2f%%), sample offset %d\n", m.name, best.close,
              best.compared, 100.0 * best.close / best.compared, best.offset);
  EXPECT_GT(best.compared, 10000);
  EXPECT_GE(best.close, best.compared * 95 / 100);
  EXPECT_LE(std::abs(best.offset), 1) << "the picture landed where the timing puts it";
}

INSTANTIATE_TEST_SUITE_P(BothModes, SstvRoundTrip,
                         ::testing::Values(RoundTrip{"Bw8", 20, 11}, RoundTrip{"Bw36", 21, 12}),
                         [](const auto& info) { return std::string(info.param.name); });

// -------------------------------------------------------------------- corpus

const std::string kCorpus = QUAVEL_CORPUS_DIR;

// Where a received pixel comes from in the sender's picture.
struct Geometry {
  int firstRow, lastRow;                  // received rows compared
  std::function<double(int row)> line;    // source line (may be fractional)
  int firstColumn, lastColumn;            // received columns
  std::function<double(int column)> dot;  // source dot (fractional)
};

// The component a mode keeps, 0..255, linearly interpolated.
struct Source {
  RgbImage image;
  bool green = false;  // Scottie keeps green, the Robot modes luminance
  double At(double x, double y) const {
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    const double fx = x - x0, fy = y - y0;
    auto v = [&](int xi, int yi) {
      xi = std::clamp(xi, 0, image.width - 1);
      yi = std::clamp(yi, 0, image.height - 1);
      const std::uint8_t* p = &image.rgb[3 * (yi * image.width + xi)];
      return green ? p[1] : 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
    };
    return (1 - fy) * ((1 - fx) * v(x0, y0) + fx * v(x0 + 1, y0)) +
           fy * ((1 - fx) * v(x0, y0 + 1) + fx * v(x0 + 1, y0 + 1));
  }
};

// Sample position (in samples after the sync) of a received column, for
// rows of single samples, pixel triples (a, b, mean) or 2x2-smoothed pairs.
double SampleOfColumn(int column, int first, int kind) {
  const int c = column - first;
  if (kind == 1) return c;         // one sample a column
  if (kind == 2) return c / 2.0;   // doubled, smoothed
  const int t = c / 3, k = c % 3;  // triples
  return 2 * t + (k == 0 ? 0 : k == 1 ? 1 : 1.5);
}

double Psnr(const BankBytes& frame, const Source& src, const Geometry& g, int dx = 0, int dy = 0) {
  double sum = 0;
  long n = 0;
  for (int r = g.firstRow; r <= g.lastRow; ++r) {
    const double y = g.line(r) + dy;
    if (y < 0 || y > src.image.height - 1) continue;
    for (int c = g.firstColumn; c <= g.lastColumn; ++c) {
      const double x = g.dot(c) + dx;
      if (x < 0 || x > src.image.width - 1) continue;
      const double got = frame[320 * r + c] * 255.0 / 60.0;
      const double d = got - src.At(x, y);
      sum += d * d;
      ++n;
    }
  }
  return n == 0 ? 0 : 10 * std::log10(255.0 * 255.0 / (sum / n));
}

struct CorpusCase {
  const char* file;
  const char* source;
  std::uint8_t mode;
  double floorDb;
};

// Received with the matching choice; the floors sit some dB under what was
// measured, lower for the noisy files.
const std::vector<CorpusCase> kCorpusCases = {
    {"r8bw_wedge8.wav", "wedge8-160x120.png", 11, 28},
    {"r8bw_rose.wav", "rose-160x120-grey.png", 11, 28},
    {"r36_rose.wav", "rose-320x240.png", 13, 30},
    {"r36_rose_snr20.wav", "rose-320x240.png", 13, 25},
    {"r36_rose_snr10.wav", "rose-320x240.png", 13, 15},
    {"r36_wizard_48000.wav", "wizard-320x240.png", 13, 22},
    {"r36_granite_44100_stereo.wav", "granite-320x240.png", 13, 28},
    {"s1_logo.wav", "logo-320x256.png", 15, 21},
    {"s1_logo_snr20.wav", "logo-320x256.png", 15, 20},
    {"s1_logo_snr10.wav", "logo-320x256.png", 15, 10},
    {"s2_bars-wedge16.wav", "bars-wedge16-160x256.png", 16, 24},
};

// The sender's line timings (ms), with a sample s at (s + 1.25) periods
// after the end of a sync pulse:
//   Robot 8 s B&W   sync 7, scan 60 of 160 dots; received line k+1 = line k
//   Robot colour 36 sync 9, porch 3, Y 88 of 320 dots; row j+1 = line j
//   Scottie 1       green 141.24 after the sync (before red) of the line
//                   above, 136.74 ms over 320 dots; row j = line j
//   Scottie 2       green 91.064 after it, 86.564 ms over 160 dots; row j = line j
Geometry GeometryOf(std::uint8_t mode) {
  auto afterSync = [](double s, int waitPeriods) { return (waitPeriods + s + 1.25) * kPeriodMs; };
  switch (mode) {
    case 11:
      return {2,  199, [](int r) { return r / 2 - 1 + (r % 2) * 0.5; },
              80, 319, [=](int c) { return afterSync(SampleOfColumn(c, 80, 2), 0) / 0.375; }};
    case 13:
      return {1,  199, [](int r) { return r - 1.0; },
              44, 319, [=](int c) { return (afterSync(SampleOfColumn(c, 44, 3), 0) - 3.0) / 0.275; }};
    case 15:
      return {1,  199, [](int r) { return static_cast<double>(r); },
              37, 319, [=](int c) { return (afterSync(SampleOfColumn(c, 37, 1), 268) - 141.24) / (136.74 / 320); }};
    default:
      return {2,  199, [](int r) { return static_cast<double>(r); },
              37, 315, [=](int c) { return (afterSync(SampleOfColumn(c, 37, 3), 170) - 91.064) / (86.564 / 160); }};
  }
}

TEST(SstvCorpus, EachRecordingReceivedWithItsChoiceResemblesItsSource) {
  if (!std::filesystem::exists(kCorpus + "/manifest.json")) GTEST_SKIP() << "no corpus at " << kCorpus;
  for (const CorpusCase& c : kCorpusCases) {
    SCOPED_TRACE(c.file);
    const std::string wav = kCorpus + "/" + c.file;
    if (!std::filesystem::exists(wav)) {
      ADD_FAILURE() << "listed recording missing";
      continue;
    }
    Source src;
    std::string error;
    auto image = ReadPng(kCorpus + "/" + c.source, &error);
    ASSERT_TRUE(image) << error;
    src.image = *image;
    src.green = c.mode == 15 || c.mode == 16;
    const BankBytes frame = ReceiveRecording(c.mode, wav);
    const Geometry g = GeometryOf(c.mode);
    const double psnr = Psnr(frame, src, g);
    double best = psnr;
    int bestDx = 0, bestDy = 0;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -4; dx <= 4; ++dx) {
        const double p = Psnr(frame, src, g, dx, dy);
        if (p > best) best = p, bestDx = dx, bestDy = dy;
      }
    std::printf("[ figures  ] %-30s mode %d: PSNR %.2f dB as timed, best %.2f dB at (%+d, %+d) dots\n", c.file, c.mode,
                psnr, best, bestDx, bestDy);
    // The header's 0 bits (1300 Hz) read just above the sync threshold, so
    // the line the first picture row meets can move by one with the
    // discriminator's ripple: the floor holds for the best alignment
    // within one line and four dots.
    EXPECT_GE(best, c.floorDb);
  }
}

}  // namespace
}  // namespace quavel::test
