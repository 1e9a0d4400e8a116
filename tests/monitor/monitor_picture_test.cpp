// What a saved SSTV picture shows: the PNG and thumbnail hold the picture's
// own columns of the frame (the program's picture file the whole frame; for
// a mode received in colour too, the grey PNG beside the colour one), and
// a sender whose line period is far from the mode's is told as its own
// timing, not as a clock error.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>

#include "app/monitor/picture_modes.h"
#include "app/monitor/picture_store.h"
#include "engine/sstv_modes.h"
#include "platform/png_file.h"
#include "store/formats/memory_image.h"
#include "store/formats/picture_export.h"
#include "tests/monitor/monitor_fixtures.h"
#include "tests/support/test_rig.h"

namespace quavel::test {
namespace {

constexpr int kFrameWidth = 320, kFrameHeight = 200;

// Looks up where the picture begins in the receive plan of that mode. ADD_FAILURE is used because
// a fatal assertion cannot stand in a function that returns a value; the 0 returned then trips the
// caller's check that the column is above 0.
int FirstColumnOf(EngineMode mode) {
  for (const SstvReceivePlan& plan : kSstvReceivePlans)
    if (plan.mode == mode) return plan.firstColumn;
  ADD_FAILURE() << "no receive plan";
  return 0;
}

// Parses the ledger's single record, one JSON object per line. A second or missing newline is
// reported but does not stop the test; an empty ledger then makes parse throw.
nlohmann::json OnlyRecord(const std::string& ledger) {
  const std::string text = Slurp(ledger);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  return nlohmann::json::parse(text.substr(0, text.find('\n')));
}

// The same mode under two enums: `mode` chooses the signal to generate, `receive` finds the
// receive plan. The two must agree, or the first column would belong to another mode.
struct ColumnsCase {
  const char* name;
  SstvTestMode mode;
  EngineMode receive;
};

class MonitorPictureColumns : public ::testing::TestWithParam<ColumnsCase> {
 protected:
  TempDir dir;
};

// Runs the monitor on one generated picture, then follows the file names in its ledger record to
// the frame, the PNG and the thumbnail, and compares these with each other.
TEST_P(MonitorPictureColumns, PngAndThumbnailHoldThePicturesColumnsOnly) {
  const ColumnsCase c = GetParam();
  WriteWav("one.wav", Alone(HalfDarkPicture(c.mode)));
  const MonitorRun run = RunMonitorBinary(dir.path(), {"--out", "rx", "one.wav"});
  ASSERT_EQ(run.status, 0) << run.err;
  const nlohmann::json record = OnlyRecord("rx/gallery.jsonl");
  const std::string frame = Slurp("rx/" + record["files"][0].get<std::string>());
  // The pixel loop below indexes the frame without a check, so the file must hold the header and
  // all 320 x 200 = 64000 bytes first.
  ASSERT_GE(frame.size(), kMemoryImageHeader + kFrameWidth * kFrameHeight);
  const std::size_t header = kMemoryImageHeader;
  std::string error;
  // A mode received in colour too keeps the routine's frame as its grey PNG.
  const bool colour = record.value("colour", false);
  EXPECT_EQ(colour, c.receive == EngineMode::RobotColour36);
  const auto png = ReadPng("rx/" + record[colour ? "grey_png" : "png"].get<std::string>(), &error);
  const auto thumb = ReadPng("rx/" + record["thumbnail"].get<std::string>(), &error);
  ASSERT_TRUE(png && thumb) << error;

  const int first = FirstColumnOf(c.receive);
  // With a first column of 0 the whole frame would pass as the picture, and the test would prove
  // nothing.
  ASSERT_GT(first, 0);
  EXPECT_EQ(png->width, kFrameWidth - first);
  EXPECT_EQ(png->height, kFrameHeight);
  int differing = 0;
  for (int y = 0; y < png->height; ++y)
    for (int x = 0; x < png->width; ++x) {
      // The two rows have different strides: the frame's is 320 bytes, the PNG's is its own
      // narrower width times three channels. Pixel x = 0, y = 1 is thus frame byte 320 + first
      // after the header, but PNG byte 3 * (320 - first).
      const auto v = static_cast<std::uint8_t>(frame[header + static_cast<std::size_t>(y * kFrameWidth + first + x)]);
      // Only the first of the three channels is compared, and differences are counted so that a
      // bad picture gives one failure, not thousands.
      differing += png->rgb[3 * static_cast<std::size_t>(y * png->width + x)] != SstvGrey(v);
    }
  EXPECT_EQ(differing, 0) << "the PNG is the frame from its picture's first column";
  // The thumbnail keeps the picture's shape (the colour picture's, 320x240).
  const double shape = colour ? 320.0 / 240 : static_cast<double>(png->width) / png->height;
  // A thumbnail has whole-pixel sides, so its ratio can only come near the picture's; hence the
  // tolerance.
  EXPECT_NEAR(static_cast<double>(thumb->width) / thumb->height, shape, 0.02);
}

INSTANTIATE_TEST_SUITE_P(Modes, MonitorPictureColumns,
                         ::testing::Values(ColumnsCase{"RobotBw8", SstvTestMode::RobotBw8, EngineMode::RobotBw8},
                                           ColumnsCase{"Robot36", SstvTestMode::RobotColour36,
                                                       EngineMode::RobotColour36}),
                         [](const auto& info) { return std::string(info.param.name); });

// The program's Robot B/W 8 line: 130 clock periods of 512 us.
constexpr double kBw8LineMs = 66.56;

struct TimingCase {
  const char* name;
  double lineMs;  // the sender's Robot B/W 8 line
  bool differs;   // told as the sender's timing, not as a clock error
};

class MonitorSenderTiming : public ::testing::TestWithParam<TimingCase> {
 protected:
  TempDir dir;
};

// Sends a picture with a chosen line period and checks that the ledger, the HTML page and the text
// log all tell the deviation in the same one of two ways.
TEST_P(MonitorSenderTiming, FarOffLinePeriodIsTheSendersTimingNearOneAClockError) {
  const TimingCase c = GetParam();
  const double modeLineMs = monitor::ModeOfVis(VisCodeOf(SstvTestMode::RobotBw8))->lineSeconds * 1e3;
  // The cases and the texts expected below are built on 66.56 ms, so the monitor's own figure for
  // the mode has to match it.
  ASSERT_NEAR(modeLineMs, kBw8LineMs, 1e-9);
  // The second argument is a stretch factor: the wanted line over the generator's own line period,
  // which need not be the program's 66.56 ms.
  WriteWav("one.wav",
           Alone(HalfDarkPicture(SstvTestMode::RobotBw8, c.lineMs / (LineSeconds(SstvTestMode::RobotBw8) * 1e3))));
  const MonitorRun run = RunMonitorBinary(dir.path(), {"--out", "rx", "one.wav"});
  ASSERT_EQ(run.status, 0) << run.err;
  const nlohmann::json record = OnlyRecord("rx/gallery.jsonl");
  const std::string html = Slurp("rx/index.html");
  // A longer line means a slower clock and a negative value: 66.9 ms gives (66.56 / 66.9 - 1) *
  // 1e6, about -5082 ppm. The ledger keeps this number in both outcomes; line_ms is added only
  // when the timing is told as the sender's own.
  const double ppm = (modeLineMs / c.lineMs - 1) * 1e6;
  ASSERT_TRUE(record.contains("clock_ppm"));
  EXPECT_NEAR(record["clock_ppm"].get<double>(), ppm, 10);
  if (c.differs) {
    ASSERT_TRUE(record.contains("line_ms")) << record.dump();
    EXPECT_NEAR(record["line_ms"].get<double>(), c.lineMs, 0.01);
    char line[32];
    // Two decimals, as the page and the log print it: 66.9 becomes "66.90", and the case of 1300
    // ppm, 66.6466 ms, becomes "66.65".
    std::snprintf(line, sizeof line, "%.2f", c.lineMs);
    EXPECT_NE(
        html.find("<dt>clock</dt><dd>sender's timing differs from the mode's (line " + std::string(line) + " ms)</dd>"),
        std::string::npos)
        << html;
    EXPECT_EQ(html.find(" ppm</dd>"), std::string::npos) << "not told as a clock error";
    EXPECT_NE(run.out.find("clock     sender's timing differs from the mode's: line " + std::string(line) +
                           " ms (the mode's 66.56 ms) over "),
              std::string::npos)
        << run.out;
  } else {
    EXPECT_FALSE(record.contains("line_ms")) << record.dump();
    // The expected text is made from the fitted value in the record, not from the nominal one,
    // because the fit may be off by up to 10 ppm.
    EXPECT_NE(html.find("<dt>clock</dt><dd>" + monitor::SignedPpm(record["clock_ppm"].get<double>()) + " ppm</dd>"),
              std::string::npos)
        << html;
    EXPECT_EQ(html.find("timing differs"), std::string::npos) << html;
    EXPECT_NE(run.out.find("clock     fitted " + monitor::SignedPpm(record["clock_ppm"].get<double>()) + " ppm over "),
              std::string::npos)
        << run.out;
  }
}

// Dividing by (1 - 400e-6) makes the formula in the test give exactly -400 ppm, and likewise
// -1300. These two cases enclose the limit between a clock error and a sender's own timing; moving
// the limit past either one breaks a case.
INSTANTIATE_TEST_SUITE_P(Senders, MonitorSenderTiming,
                         ::testing::Values(TimingCase{"OtherProgramsLine", 66.9, true},
                                           TimingCase{"JustBeyondTheClockBand", kBw8LineMs / (1 - 1300e-6), true},
                                           TimingCase{"SlowClock", kBw8LineMs / (1 - 400e-6), false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quavel::test
