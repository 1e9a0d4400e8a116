// The station's tools through the built program, headless, from key scripts:
// a calibration tone written for as long as the operator waits, the tune
// meter's bar on a recorded tone, the level chart of a black picture, the
// grey-scale bars, and a repaired picture saved over its file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/png_file.h"
#include "tests/support/run_binary.h"
#include "tests/support/tone_writer.h"
#include "tests/support/wav_samples.h"

namespace quavel::test {
namespace {

namespace fs = std::filesystem;

// A picture file as the program stores one: header FDh, bank A000h, offset
// 0, length 65,535, then the bank's bytes.
std::string StvFile(const std::vector<std::uint8_t>& frame) {
  // The two-byte fields are stored low byte first, so A000h is written 00 A0. Listing the bytes
  // one by one keeps the zero bytes, where a plain C string literal would end at the first of
  // them.
  std::string bytes = {'\xFD', '\x00', '\xA0', '\x00', '\x00', '\xFF', '\xFF'};
  // The length field is 16 bits and holds 65,535 at most, so the last byte of a 65,536-byte frame
  // is left out. A frame shorter than 65,535 bytes would be read past its end.
  bytes.append(frame.begin(), frame.begin() + 65535);
  return bytes;
}

std::vector<std::uint8_t> FrameBytes(const std::string& file) {
  // With the 7 header bytes skipped, index x is column x of row 0. The file must hold at least
  // those 7 bytes.
  return std::vector<std::uint8_t>(file.begin() + 7, file.end());
}

// An 8-bit value of a 6-bit colour register intensity.
int Eight(int sixBit) { return static_cast<int>(std::lround(sixBit * 255.0 / 63.0)); }

// Reads the red value alone, which is enough where red, green and blue are equal. The caller keeps
// x and y inside the image.
int GreyAt(const RgbImage& image, int x, int y) {
  return image.rgb[3 * (static_cast<std::size_t>(y) * image.width + x)];
}

TEST(StationToolsRun, ACalibrationToneLastsAsLongAsTheOperatorWaits) {
  BinaryRun request;
  request.environment = {{"QUAVEL_DISPLAY", "headless"}, {"QUAVEL_RX", "silence"}, {"QUAVEL_TX", "tone.wav"}};
  request.keyScript = "1 C W {wait 2} {screen w.txt} Q Q Q";
  const auto run = RunQuavelBinary(request);
  ASSERT_EQ(run.status, 0) << run.stderrText;
  const auto screen = run.File("w.txt");
  ASSERT_TRUE(screen);
  EXPECT_NE(screen->find("Sending 2300 Hz (white) tone"), std::string::npos) << *screen;

  const WavSamples wav = ReadWavSamples(run.dir() / "tone.wav");
  ASSERT_GT(wav.rate, 0);
  std::vector<std::size_t> rising;
  std::size_t firstSound = wav.values.size(), lastSound = 0;
  for (std::size_t i = 1; i < wav.values.size(); ++i) {
    if (wav.values[i - 1] < 0 && wav.values[i] >= 0) rising.push_back(i);
    if (wav.values[i] != 0) {
      firstSound = std::min(firstSound, i);
      lastSound = i;
    }
  }
  ASSERT_GT(rising.size(), 100u);
  const double seconds = static_cast<double>(lastSound - firstSound) / wav.rate;
  EXPECT_NEAR(seconds, 2.0, 0.02);
  const double hz =
      static_cast<double>(rising.size() - 1) * wav.rate / static_cast<double>(rising.back() - rising.front());
  EXPECT_NEAR(hz, 2300.0, 1.0);
}

TEST(StationToolsRun, TheTuneMeterBarStandsAtTheRecordedTonesLevel) {
  // The process id in the name keeps test processes running at the same time out of each other's
  // recordings.
  const fs::path dir = fs::temp_directory_path() / ("quavel-tune-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string recording = (dir / "tone1900.wav").string();
  ASSERT_TRUE(WriteToneWav(recording, {{1900.0, 3.0}}));

  BinaryRun request;
  request.environment = {{"QUAVEL_DISPLAY", "headless"}, {"QUAVEL_RX", recording}, {"QUAVEL_TX", "none"}};
  request.keyScript = "1 T {wait 1} {shot meter.png} x Q Q";
  const auto run = RunQuavelBinary(request);
  // Removed before the first check on the run, since a failing ASSERT leaves the test at once.
  fs::remove_all(dir);
  ASSERT_EQ(run.status, 0) << run.stderrText;
  const auto shot = ReadPng((run.dir() / "meter.png").string());
  ASSERT_TRUE(shot);
  ASSERT_EQ(shot->width, 640);
  // 65 + 0.225 (1900 - 1500) = 155: the bar is the lit row between the scale edges.
  int barRow = -1;
  // Column 300 lies between the scale edges at 290 and 310, so they cannot be taken for the bar.
  // The last lit row wins, and -1 remains if none is lit.
  for (int y = 0; y < 256; ++y)
    if (GreyAt(*shot, 300, y) > 128) barRow = y;
  EXPECT_NEAR(barRow, 155, 1);
  // Row 200 is well away from the bar near 155, so the light found here belongs to the edge.
  EXPECT_GT(GreyAt(*shot, 290, 200), 128) << "left edge of the scale";
  EXPECT_GT(GreyAt(*shot, 310, 200), 128) << "right edge of the scale";
}

TEST(StationToolsRun, TheLevelChartOfABlackPictureHasOneFullBar) {
  BinaryRun request;
  request.environment = {{"QUAVEL_DISPLAY", "headless"}, {"QUAVEL_RX", "silence"}, {"QUAVEL_TX", "none"}};
  request.files = {{"black.stv", StvFile(std::vector<std::uint8_t>(65536, 0))}};
  request.keyScript = "2 L \"black\" <Enter> C {shot chart.png} Q Q Q";
  const auto run = RunQuavelBinary(request);
  ASSERT_EQ(run.status, 0) << run.stderrText;
  const auto chart = ReadPng((run.dir() / "chart.png").string());
  ASSERT_TRUE(chart);
  ASSERT_EQ(chart->height, 480);
  // 54,000 counted pixels of level 0: floor(54000 / 20) cut to 469, so the
  // bar reaches row 479; every other level's bar is its dot on the baseline.
  EXPECT_GT(GreyAt(*chart, 110, 479), 128);
  // Row 10 is the baseline: the full bar ends at 10 + 469 = 479, while an empty level leaves row
  // 11 dark.
  EXPECT_GT(GreyAt(*chart, 115, 10), 128);
  EXPECT_LT(GreyAt(*chart, 115, 11), 128);
  EXPECT_LT(GreyAt(*chart, 425, 11), 128);
}

TEST(StationToolsRun, TheGreyScaleDisplayShowsTheSixteenFaxGreys) {
  BinaryRun request;
  request.environment = {{"QUAVEL_DISPLAY", "headless"}, {"QUAVEL_RX", "silence"}, {"QUAVEL_TX", "none"}};
  request.keyScript = "1 G {shot grey.png} x Q Q";
  const auto run = RunQuavelBinary(request);
  ASSERT_EQ(run.status, 0) << run.stderrText;
  const auto shot = ReadPng((run.dir() / "grey.png").string());
  ASSERT_TRUE(shot);
  // Each bar is 40 pixels wide and is sampled at its middle. Bar 1 has intensity 4, shown as 16;
  // bar 15 has 60, shown as 243 and not 255.
  for (int k = 0; k < 16; ++k) EXPECT_EQ(GreyAt(*shot, 40 * k + 20, 240), Eight(4 * k)) << "bar " << k;
}

TEST(StationToolsRun, ARepairedRowIsSavedOverTheFileAndTheRepairFileIsGone) {
  std::vector<std::uint8_t> frame(65536, 0);
  // Neighbouring columns differ, so a shift by the wrong number of columns cannot pass unnoticed.
  for (int x = 37; x < 320; ++x) frame[x] = static_cast<std::uint8_t>(x % 60);  // row 0
  BinaryRun request;
  request.environment = {{"QUAVEL_DISPLAY", "headless"}, {"QUAVEL_RX", "silence"}, {"QUAVEL_TX", "none"}};
  request.files = {{"pic.stv", StvFile(frame)}};
  // Each A moves the row one column left, two in all. The question is captured before Y answers
  // it.
  request.keyScript = "2 L \"pic\" <Enter> R A A Q {screen ask.txt} Y Q Q Q";
  const auto run = RunQuavelBinary(request);
  ASSERT_EQ(run.status, 0) << run.stderrText;
  const auto ask = run.File("ask.txt");
  ASSERT_TRUE(ask);
  EXPECT_EQ(ask->rfind("Replace pic.stv with repair (Y/N)?", 0), 0u) << *ask;
  EXPECT_FALSE(run.File("repair.stv"));
  const auto saved = run.File("pic.stv");
  ASSERT_TRUE(saved);
  const std::vector<std::uint8_t> back = FrameBytes(*saved);
  // Column 37 now holds 39, from column 39. The loop stops at 317, whose source is 319, the last
  // column of the row.
  for (int x = 37; x <= 317; ++x) EXPECT_EQ(back[x], frame[x + 2]) << "column " << x;
  // These columns held 18 and 19 before, so the zeros show that the shift fills the freed end with
  // black.
  EXPECT_EQ(back[318], 0);
  EXPECT_EQ(back[319], 0);
  // The loaded frame was 0 in these columns, so the 50 can only come from the repair.
  for (int x = 30; x <= 35; ++x) EXPECT_EQ(back[x], 50) << "the row marker is part of the saved frame";
}

}  // namespace
}  // namespace quavel::test
