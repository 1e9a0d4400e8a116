// Pictures whose header was lost: with the first 2 s of a recording cut off
// (the header and the first lines), the monitor knows the mode from its line
// rhythm, logs it with "no header" and the first whole line after the cut;
// the engine's modes are saved with their lines in the rows a reception
// with a header gives them; and one such picture among others with headers
// gives exactly the expected events in order.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "colour/colour_modes.h"
#include "platform/png_file.h"
#include "store/formats/memory_image.h"
#include "tests/monitor/monitor_fixtures.h"
#include "tests/support/test_rig.h"
#include "tests/support/tone_writer.h"

namespace quavel::test {
namespace {

constexpr double kCutS = 2.0;      // cut off the recording's start
constexpr double kHeaderS = 0.91;  // leader, break, leader, ten bits
constexpr int kFrameWidth = 320, kFrameRows = 200;

struct WholeLine {
  int line;
  double startS;  // in the recording with its start cut off
};

// The first line that begins at or after the cut: lines begin after the
// header every line period (the corpus's encoder sends no lead sync before
// a Scottie mode's first line).
WholeLine FirstWholeLine(int vis) {
  const colour::ColourMode* colourMode = colour::ColourModeOfVis(vis);
  double lineS = colourMode ? colour::LineMs(*colourMode) / 1000 : 0;
  if (vis == 2) lineS = 0.067;  // Robot B/W 8 as the corpus's encoder sends it
  const int line = static_cast<int>(std::ceil((kCutS - kHeaderS) / lineS - 1e-6));
  return WholeLine{line, kHeaderS + line * lineS - kCutS};
}

Audio WithoutItsStart(const Audio& recording, int rateHz) {
  return Audio(recording.begin() + static_cast<std::ptrdiff_t>(kCutS * rateHz), recording.end());
}

// The monitor's one "header" or "heard" event of a run.
std::map<std::string, std::string> OnlyFound(const std::string& out) {
  std::vector<std::map<std::string, std::string>> found;
  for (auto& e : JsonLog(out))
    if (e["event"] == "header" || e["event"] == "heard") found.push_back(e);
  EXPECT_EQ(found.size(), 1u) << out;
  return found.empty() ? std::map<std::string, std::string>{} : found[0];
}

struct CorpusCase {
  const char* file;
  const char* mode;
  int vis;
};

class MonitorLostHeaderCorpus : public ::testing::TestWithParam<CorpusCase> {
 protected:
  TempDir dir;
};

// Every corpus recording, its first 2 s cut off: found, numbered and
// received from the first whole line after the cut.
TEST_P(MonitorLostHeaderCorpus, ModeFoundFromTheFirstWholeLineAfterTheCut) {
  const CorpusCase c = GetParam();
  const auto recording = CorpusAudio(c.file);
  if (!recording) GTEST_SKIP() << "the corpus is absent";
  const int rate = c.file[0] == 'm' ? 8000 : kRateHz;  // modes/ holds 8 kHz recordings
  WriteWav("late.wav", WithoutItsStart(*recording, rate), rate);
  const MonitorRun run = RunMonitorBinary(dir.path(), {"--json", "--out", "rx", "late.wav"});
  ASSERT_EQ(run.status, 0) << run.err;
  auto e = OnlyFound(run.out);
  EXPECT_EQ(e["mode"], c.mode);
  EXPECT_EQ(e["header"], "false");
  const WholeLine first = FirstWholeLine(c.vis);
  EXPECT_EQ(e["first_line"], std::to_string(first.line));
  EXPECT_NEAR(std::stod(e["offset_s"]), first.startS, 0.002);
  // A colour mode the engine does not receive goes to the colour receiver,
  // which takes every row from that line's on.
  if (e["event"] == "heard") {
    const colour::ColourMode& mode = *colour::ColourModeOfVis(c.vis);
    const int rowsPerLine = mode.height / mode.lines;
    EXPECT_EQ(e["first_row"], std::to_string(first.line * rowsPerLine));
    EXPECT_EQ(e["rows_received"], std::to_string(mode.height - first.line * rowsPerLine));
  } else {
    EXPECT_EQ(JsonEvents(run.out, "saved").size(), 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Recordings, MonitorLostHeaderCorpus,
    ::testing::Values(CorpusCase{"modes/m_robot12.flac", "Robot 12", 0},
                      CorpusCase{"modes/m_robot24.flac", "Robot 24", 4},
                      CorpusCase{"modes/m_pd50.flac", "PD 50", 93}, CorpusCase{"modes/m_martin2.flac", "Martin 2", 40},
                      CorpusCase{"modes/m_martin1.flac", "Martin 1", 44},
                      CorpusCase{"modes/m_pd120.flac", "PD 120", 95}, CorpusCase{"modes/m_pd160.flac", "PD 160", 98},
                      CorpusCase{"r36_rose.wav", "Robot 36", 8}, CorpusCase{"s1_logo.wav", "Scottie 1", 60},
                      CorpusCase{"s2_bars-wedge16.wav", "Scottie 2", 56},
                      CorpusCase{"r8bw_rose.wav", "Robot B/W 8", 2}),
    [](const auto& info) {
      std::string name = info.param.mode;
      std::erase_if(name, [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); });
      return name;
    });


// A picture whose rows all differ, as the test generator sends it.
Audio RowPattern(SstvTestMode mode, int rateHz) {
  const auto tones =
      SstvSignal(mode, [](int, int dot, int line) { return 30 + 28 * std::sin(0.37 * line * line + dot / 30.0); });
  return SynthesiseTones(tones, ToneWriterOptions{rateHz, 1, 0.5, 0, 1});
}

// Lines `first` on of a colour mode as its row lays them out, every scan a
// ramp across the line that moves from line to line.
Audio ColourLines(const colour::ColourMode& mode, int first, int rateHz) {
  std::vector<ToneSegment> tones;
  for (int line = first; line < mode.lines; ++line)
    for (const colour::LinePart& part : mode.Parts()) {
      if (part.kind == colour::PartKind::Tone) tones.push_back({part.toneHz, part.ms / 1000});
      if (part.kind == colour::PartKind::Separator)
        tones.push_back({line % 2 ? colour::kWhiteHz : colour::kBlackHz, part.ms / 1000});
      if (part.kind != colour::PartKind::Scan) continue;
      for (int dot = 0; dot < part.dots; ++dot)
        tones.push_back({1500 + 800.0 * ((dot + 3 * line) % part.dots) / part.dots, part.ms / 1000 / part.dots});
    }
  return SynthesiseTones(tones, ToneWriterOptions{rateHz, 1, 0.5, 0, 1});
}

unsigned char At(const std::string& stv, int row, int column) {
  return static_cast<unsigned char>(stv[kMemoryImageHeader + static_cast<std::size_t>(kFrameWidth * row + column)]);
}
bool BlackRow(const std::string& stv, int row) {
  for (int x = 64; x < kFrameWidth; ++x)
    if (At(stv, row, x) != 0) return false;
  return true;
}
// PSNR (peak 63) of rows [from, kFrameRows) of `a` against `b`'s rows dy below.
double RowsPsnr(const std::string& a, const std::string& b, int from, int dy) {
  double squares = 0;
  int count = 0;
  for (int y = from; y < kFrameRows && y + dy < kFrameRows; ++y)
    for (int x = 64; x < kFrameWidth; ++x, ++count) {
      const double d = At(a, y, x) - At(b, y + dy, x);
      squares += d * d;
    }
  return squares == 0 ? 99 : 10 * std::log10(63.0 * 63 * count / squares);
}

struct EngineCase {
  const char* name;
  SstvTestMode mode;
  int rowsPerLine;
};

class MonitorLostHeaderFrame : public ::testing::TestWithParam<EngineCase> {
 protected:
  TempDir dir;
};

// The engine's modes: the frame of the picture without its start holds its
// lines in the rows the frame of the whole picture (with its header) has
// them, black above.
TEST_P(MonitorLostHeaderFrame, LinesKeepTheirRows) {
  const EngineCase c = GetParam();
  const Audio picture = RowPattern(c.mode, kRateHz);
  Audio whole = Gap(1.0, 0.05, 3);
  Append(whole, picture);
  Append(whole, Gap(1.0, 0.05, 4));
  WriteWav("whole.wav", whole);
  Audio late = Gap(1.0, 0.05, 5);
  Append(late, WithoutItsStart(picture, kRateHz));
  Append(late, Gap(1.0, 0.05, 6));
  WriteWav("late.wav", late);

  const auto withHeader = OnlySaved(dir.path(), "whole", "whole.wav");
  const MonitorRun run = RunMonitorBinary(dir.path(), {"--json", "--out", "late", "late.wav"});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto found = JsonEvents(run.out, "header");
  const auto saved = JsonEvents(run.out, "saved");
  ASSERT_EQ(found.size(), 1u) << run.out;
  ASSERT_EQ(saved.size(), 1u) << run.out;
  auto e = found[0];
  EXPECT_EQ(e["header"], "false");
  EXPECT_EQ(e["mode"], withHeader.at("mode"));
  const int firstLine = std::stoi(e["first_line"]);
  const double lineS = LineSeconds(c.mode);
  EXPECT_EQ(firstLine, static_cast<int>(std::ceil((kCutS - PictureStartSeconds(c.mode)) / lineS)));

  const std::string a = Slurp(saved[0].at("file")), b = Slurp(withHeader.at("file"));
  int black = 0;
  while (black < kFrameRows && BlackRow(a, black)) ++black;
  // Lines before the cut are not there; the first whole line is the
  // routine's arming pulse, and the next is the first row.
  EXPECT_GE(black, c.rowsPerLine * (firstLine + 1));
  EXPECT_LE(black, c.rowsPerLine * (firstLine + 3));
  int bestDy = 0;
  for (int dy = -4; dy <= 4; ++dy)
    if (RowsPsnr(a, b, black, dy) > RowsPsnr(a, b, black, bestDy)) bestDy = dy;
  EXPECT_EQ(bestDy, 0);
  EXPECT_GE(RowsPsnr(a, b, black, 0), 30.0) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Modes, MonitorLostHeaderFrame,
                         ::testing::Values(EngineCase{"RobotBw8", SstvTestMode::RobotBw8, 2},
                                           EngineCase{"RobotBw36", SstvTestMode::RobotBw36, 1},
                                           EngineCase{"Robot36", SstvTestMode::RobotColour36, 1},
                                           EngineCase{"Robot72", SstvTestMode::RobotColour72, 1},
                                           EngineCase{"Scottie1", SstvTestMode::Scottie1, 1},
                                           EngineCase{"Scottie2", SstvTestMode::Scottie2, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

class MonitorLostHeaderStream : public ::testing::Test {
 protected:
  TempDir dir;
};

// Pictures with headers, one engine picture and one colour picture without,
// in one stream: exactly the expected events, in order.
TEST_F(MonitorLostHeaderStream, HeaderlessPicturesAmongOthers) {
  Audio audio = Gap(1.0, 0.05, 1);
  Append(audio, HalfDarkPicture(SstvTestMode::RobotColour36));
  Append(audio, Gap(2.0, 0.05, 2));
  Append(audio, WithoutItsStart(RowPattern(SstvTestMode::Scottie2, kRateHz), kRateHz));
  Append(audio, Gap(2.0, 0.05, 3));
  Append(audio, HalfDarkPicture(SstvTestMode::RobotBw8));
  Append(audio, Gap(2.0, 0.05, 4));
  Append(audio, ColourLines(*colour::ColourModeOfVis(44), 7, kRateHz));  // Martin 1 from line 7
  Append(audio, Gap(2.0, 0.05, 5));
  Append(audio, HalfDarkPicture(SstvTestMode::RobotBw36));
  Append(audio, Gap(1.0, 0.05, 6));
  WriteWav("stream.wav", audio);
  const MonitorRun run = RunMonitorBinary(dir.path(), {"--json", "--out", "rx", "stream.wav"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::string> order;
  for (auto& e : JsonLog(run.out))
    if (e["event"] == "header" || e["event"] == "heard" || e["event"] == "saved")
      order.push_back(e["event"] + " " + e["mode"] + (e["header"] == "false" ? " no header " + e["first_line"] : ""));
  const std::string scottie = std::to_string(static_cast<int>(
      std::ceil((kCutS - PictureStartSeconds(SstvTestMode::Scottie2)) / LineSeconds(SstvTestMode::Scottie2))));
  EXPECT_EQ(order, (std::vector<std::string>{"header Robot 36", "saved Robot 36", "header Scottie 2 no header " + scottie,
                                             "saved Scottie 2", "header Robot B/W 8", "saved Robot B/W 8",
                                             "header Martin 1 no header 7", "saved Martin 1",
                                             "header Robot B/W 36", "saved Robot B/W 36"}));
  // The colour picture without its header is saved in colour, its rows
  // before line 7 black.
  const auto saved = JsonEvents(run.out, "saved");
  ASSERT_EQ(saved.size(), 5u);
  std::string error;
  const auto martin = ReadPng(saved[3].at("png"), &error);
  ASSERT_TRUE(martin) << error;
  ASSERT_EQ(martin->width, 320);
  ASSERT_EQ(martin->height, 256);
  const auto rowSum = [&](int y) {
    long sum = 0;
    for (std::size_t i = 0; i < 3 * 320; ++i) sum += martin->rgb[3 * 320 * static_cast<std::size_t>(y) + i];
    return sum;
  };
  EXPECT_EQ(rowSum(6), 0);
  EXPECT_GT(rowSum(8), 0);
  // The plain log says so.
  const MonitorRun plain = RunMonitorBinary(dir.path(), {"--out", "rx2", "stream.wav"});
  EXPECT_NE(plain.out.find("Scottie 2 (no header, from line " + scottie + ")"), std::string::npos) << plain.out;
  EXPECT_NE(plain.out.find("Martin 1 (no header, from line 7)"), std::string::npos) << plain.err;
}

}  // namespace
}  // namespace quavel::test
