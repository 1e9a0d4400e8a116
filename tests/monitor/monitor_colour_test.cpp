// The monitor's colour pictures: every corpus recording of a colour mode
// found by its header, named, received in colour and its FSK ID read; the
// program's own picture file of a colour mode the operator program does not
// receive is what `quavel-pic import --sstv` makes of the colour PNG; a
// stream of several modes gives exactly the expected files in order; a
// sender's fast clock is fitted and the picture received again straight;
// studio range read as asked.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "app/monitor/audio_input.h"
#include "app/monitor/colour_reception.h"
#include "app/monitor/stream_buffer.h"
#include "bench/colour/audio.h"
#include "colour/colour_modes.h"
#include "tests/monitor/colour_fixtures.h"
#include "tests/monitor/monitor_fixtures.h"
#include "tests/support/run_pic.h"
#include "tests/support/test_rig.h"

namespace quavel::test {
namespace {

namespace fs = std::filesystem;
using colour::ColourModeOfVis;
using colour::Rgb;

std::vector<nlohmann::json> Ledger(const fs::path& path) {
  std::vector<nlohmann::json> records;
  std::istringstream in(Slurp(path.string()));
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) records.push_back(nlohmann::json::parse(line));
  return records;
}

struct CorpusCase {
  const char* file;
  const char* mode;
  int vis;
  const char* source;
  // The PSNR over R, G and B and of the luminance the monitor reaches, as
  // first measured with the colour receiver (each above the plain
  // decoder's figure in the corpus README).
  double all, y;
};

// Below the figures measured by this much at the most.
constexpr double kBelowMeasuredDb = 0.5;

class MonitorColourCorpus : public ::testing::TestWithParam<CorpusCase> {
 protected:
  TempDir dir;
};

TEST_P(MonitorColourCorpus, FoundNamedReceivedInColourWithItsFskId) {
  const CorpusCase c = GetParam();
  const fs::path corpus = fs::path(QUAVEL_CORPUS_DIR) / "modes";
  if (!fs::exists(corpus / "manifest.json")) GTEST_SKIP() << "the corpus is absent";
  const colour::ColourMode& mode = *ColourModeOfVis(c.vis);
  const MonitorRun run = RunMonitorBinary(dir.path(), {"--json", "--out", "rx", (corpus / c.file).string()});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto headers = JsonEvents(run.out, "header");
  ASSERT_EQ(headers.size(), 1u) << run.out;
  EXPECT_EQ(headers[0].at("mode"), c.mode);
  const auto ids = JsonEvents(run.out, "fskid");
  ASSERT_EQ(ids.size(), 1u) << run.out;
  EXPECT_EQ(ids[0].at("call"), "XX9PUB");

  const std::vector<nlohmann::json> ledger = Ledger("rx/gallery.jsonl");
  ASSERT_EQ(ledger.size(), 1u);
  const nlohmann::json& record = ledger[0];
  EXPECT_EQ(record["call"], "XX9PUB");
  EXPECT_EQ(record["colour"], true);
  EXPECT_EQ(record["partial"], false);
  const std::string png = record["png"];
  EXPECT_TRUE(std::regex_match(png, std::regex(R"(\d{8}-\d{6}Z-)" + std::string(record["slug"]) + "_XX9PUB\\.png")))
      << png;
  EXPECT_NE(Slurp("rx/index.html").find("<dt>FSK ID</dt><dd class=\"call\">XX9PUB</dd>"), std::string::npos);

  const colour::ColourPicture picture = ReadColourPng("rx/" + png);
  ASSERT_EQ(picture.width, mode.width);
  ASSERT_EQ(picture.height, mode.height);
  const colour::ColourPicture thumbnail = ReadColourPng("rx/" + std::string(record["thumbnail"]));
  EXPECT_NEAR(static_cast<double>(thumbnail.width) / thumbnail.height, static_cast<double>(mode.width) / mode.height,
              0.02);
  const Psnr psnr = PsnrOf(picture, Carried(ReadColourPng(corpus / c.source), mode));
  EXPECT_GE(psnr.all, c.all - kBelowMeasuredDb);
  EXPECT_GE(psnr.y, c.y - kBelowMeasuredDb);

  // The program's own picture file: the colour PNG's luminance, as the
  // picture tool imports a picture.
  ASSERT_EQ(record["files"].size(), 1u);
  const PicRun import = RunPic({"import", "--sstv", "rx/" + png, "imported.stv"});
  ASSERT_EQ(import.status, 0) << import.err;
  EXPECT_EQ(Slurp("rx/" + std::string(record["files"][0])), Slurp("imported.stv"));
}

INSTANTIATE_TEST_SUITE_P(
    Modes, MonitorColourCorpus,
    ::testing::Values(CorpusCase{"m_robot12.flac", "Robot 12", 0, "checks-160x120.png", 26.36, 38.65},
                      CorpusCase{"m_robot24.flac", "Robot 24", 4, "checks-160x120.png", 33.59, 45.15},
                      CorpusCase{"m_pd50.flac", "PD 50", 93, "checks-320x256.png", 28.00, 37.94},
                      CorpusCase{"m_martin2.flac", "Martin 2", 40, "checks-320x256.png", 25.04, 35.21},
                      CorpusCase{"m_martin1.flac", "Martin 1", 44, "checks-320x256.png", 34.59, 43.76},
                      CorpusCase{"m_pd120.flac", "PD 120", 95, "checks-640x496.png", 24.03, 34.54},
                      CorpusCase{"m_pd160.flac", "PD 160", 98, "checks-512x400.png", 31.86, 41.72}),
    [](const auto& info) { return std::string(info.param.file).substr(2, std::string(info.param.file).size() - 7); });

class MonitorColour : public ::testing::Test {
 protected:
  TempDir dir;
};

constexpr Rgb kOrange{230, 120, 20}, kTeal{20, 140, 160};

// Robot 12 without an ID, Robot 36 (a mode the operator program receives
// too) with one, PD 50 without, with gaps of noise between them.
TEST_F(MonitorColour, StreamOfModesGivesExactlyTheExpectedFilesInOrder) {
  const int modes[] = {0, 8, 93};
  Audio audio = Gap(1.0, 0.02, 41);
  for (int vis : modes) {
    const colour::ColourMode& mode = *ColourModeOfVis(vis);
    Append(audio, ColourTransmission(mode, HalvesPicture(mode, kOrange, kTeal), vis == 8 ? "XX9TST" : ""));
    Append(audio, Gap(2.0, 0.02, static_cast<unsigned>(vis + 42)));
  }
  WriteWav("stream.wav", audio);
  const MonitorRun run = RunMonitorBinary(dir.path(), {"--json", "--out", "rx", "stream.wav"});
  ASSERT_EQ(run.status, 0) << run.err;

  const std::vector<nlohmann::json> ledger = Ledger("rx/gallery.jsonl");
  ASSERT_EQ(ledger.size(), 3u);
  const std::string stamp = R"(\d{8}-\d{6}Z-)";
  const std::vector<std::vector<std::string>> expected{
      {"rx000001.stv", stamp + "robot12\\.png", stamp + "robot12\\.thumb\\.png"},
      {"rx000002.stv", stamp + "robot36_XX9TST\\.png", stamp + "robot36_XX9TST\\.thumb\\.png",
       stamp + "robot36_XX9TST\\.grey\\.png"},
      {"rx000003.stv", stamp + "pd50\\.png", stamp + "pd50\\.thumb\\.png"}};
  std::set<std::string> files;
  for (const auto& entry : fs::directory_iterator("rx")) files.insert(entry.path().filename().string());
  std::size_t matched = 2;  // gallery.jsonl and index.html
  EXPECT_TRUE(files.count("gallery.jsonl") && files.count("index.html"));
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    const nlohmann::json& record = ledger[i];
    EXPECT_EQ(record["files"], nlohmann::json::array({expected[i][0]}));
    EXPECT_TRUE(std::regex_match(std::string(record["png"]), std::regex(expected[i][1]))) << record["png"];
    EXPECT_TRUE(std::regex_match(std::string(record["thumbnail"]), std::regex(expected[i][2])));
    EXPECT_EQ(record.contains("grey_png"), expected[i].size() == 4);
    if (expected[i].size() == 4) {
      EXPECT_TRUE(std::regex_match(std::string(record.value("grey_png", "")), std::regex(expected[i][3])));
    }
    EXPECT_EQ(record.contains("call"), i == 1);
    EXPECT_EQ(record["partial"], false);
    for (const auto& name : {record["files"][0], record["png"], record["thumbnail"]})
      matched += files.count(std::string(name));
    if (record.contains("grey_png")) matched += files.count(std::string(record["grey_png"]));
    const colour::ColourMode& mode = *ColourModeOfVis(modes[i]);
    EXPECT_GE(PsnrOf(ReadColourPng("rx/" + std::string(record["png"])),
                     Carried(HalvesPicture(mode, kOrange, kTeal), mode))
                  .all,
              33);
  }
  EXPECT_EQ(matched, files.size()) << "no other file";
  EXPECT_EQ(JsonEvents(run.out, "fskid").size(), 1u);
}

// A sender 300 ppm fast: fitted, received again at that clock, as straight
// as one at the nominal clock.
TEST_F(MonitorColour, FastSendersClockIsFittedAndThePictureReceivedAgain) {
  const colour::ColourMode& mode = *ColourModeOfVis(4);  // Robot 24
  const colour::ColourPicture sent = HalvesPicture(mode, kOrange, kTeal);
  double psnr[2] = {};
  for (int fast = 0; fast < 2; ++fast) {
    const std::string name = fast ? "fast" : "nominal";
    WriteWav(name + ".wav", Alone(ColourTransmission(mode, sent, "", colour::ColourRange::Full, fast ? 300 : 0)));
    const MonitorRun run = RunMonitorBinary(dir.path(), {"--json", "--out", name, name + ".wav"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto clock = JsonEvents(run.out, "clock");
    ASSERT_EQ(clock.size(), 1u);
    EXPECT_NEAR(std::stod(clock[0].at("ppm")), SentPpm(fast ? 300 : 0), 5);
    EXPECT_EQ(clock[0].at("again"), fast ? "true" : "false");
    const auto saved = JsonEvents(run.out, "saved");
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].at("clock_ppm_used"),
              fast ? std::to_string(std::lround(std::stod(clock[0].at("ppm")))) : std::string("0"));
    psnr[fast] = PsnrOf(ReadColourPng(saved[0].at("png")), Carried(sent, mode)).all;
  }
  EXPECT_GE(psnr[0], 40);
  EXPECT_NEAR(psnr[1], psnr[0], 1);

  // Read at the fitted clock the colour receiver hears the mode's own line;
  // read at the nominal clock, the sender's shorter one.
  const std::int64_t stopBitEnd = static_cast<std::int64_t>((0.5 + 0.910) * kRateHz);  // Alone's silence, the header
  for (const double ppm : {0.0, SentPpm(300)}) {
    monitor::AudioInput input("fast.wav");
    monitor::StreamBuffer stream(input);
    const std::atomic<bool> stop{false};
    const monitor::ColourSide side{.from = stopBitEnd};
    const colour::ColourReception heard = monitor::ReceiveColourAt(stream, mode, side, ppm, stop);
    const double lineMs = colour::LineMs(mode) / (1 + (SentPpm(300) - ppm) * 1e-6);
    EXPECT_NEAR(heard.lineMs, lineMs, 0.002) << ppm;
    EXPECT_NEAR(static_cast<double>(monitor::ColourEndSample(heard, side, ppm, kRateHz)) / kRateHz,
                0.5 + 0.910 + colour::PictureSeconds(mode) / (1 + SentPpm(300) * 1e-6), 0.005);
  }
}

// A receiver 60 Hz high: the colour picture as the tuned one, the offset
// taken out in the log, the ledger and the gallery's "tuned" row; none for
// the tuned one.
TEST_F(MonitorColour, MistunedPictureIsReceivedAndItsTuningListed) {
  const colour::ColourMode& mode = *ColourModeOfVis(4);  // Robot 24: the colour receiver's alone
  const colour::ColourPicture sent = HalvesPicture(mode, kOrange, kTeal);
  const Audio tuned = Alone(ColourTransmission(mode, sent));
  double psnr[2] = {};
  for (int high = 0; high < 2; ++high) {
    const std::string name = high ? "high" : "tuned";
    WriteWav(name + ".wav", high ? bench::Mistuned({kRateHz, tuned}, 60).samples : tuned);
    const MonitorRun run = RunMonitorBinary(dir.path(), {"--json", "--out", name, name + ".wav"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto saved = JsonEvents(run.out, "saved");
    ASSERT_EQ(saved.size(), 1u);
    psnr[high] = PsnrOf(ReadColourPng(saved[0].at("png")), Carried(sent, mode)).all;
    const std::vector<nlohmann::json> ledger = Ledger(name + "/gallery.jsonl");
    ASSERT_EQ(ledger.size(), 1u);
    const std::string gallery = Slurp(name + "/index.html");
    if (!high) {
      EXPECT_FALSE(saved[0].contains("tuning_hz"));
      EXPECT_FALSE(ledger[0].contains("tuning_hz"));
      EXPECT_EQ(gallery.find("<dt>tuned</dt>"), std::string::npos);
      continue;
    }
    EXPECT_NEAR(std::stod(saved[0].at("tuning_hz")), 60, 2);
    EXPECT_NEAR(ledger[0]["tuning_hz"].get<double>(), 60, 2);
    EXPECT_NE(gallery.find("<dt>tuned</dt><dd>+60 Hz</dd>"), std::string::npos);
  }
  EXPECT_GE(psnr[0], 40);
  EXPECT_NEAR(psnr[1], psnr[0], 1);
}

// A studio-range sender: read as full range its colours are off, read with
// --range studio they are the picture's.
TEST_F(MonitorColour, StudioRangeIsReadAsAsked) {
  const colour::ColourMode& mode = *ColourModeOfVis(4);
  const colour::ColourPicture sent = HalvesPicture(mode, kOrange, kTeal);
  WriteWav("studio.wav", Alone(ColourTransmission(mode, sent, "", colour::ColourRange::Studio)));
  double psnr[2] = {};
  for (int studio = 0; studio < 2; ++studio) {
    std::vector<std::string> arguments{"--json", "--out", studio ? "studio" : "full", "studio.wav"};
    if (studio) arguments.insert(arguments.begin(), {"--range", "studio"});
    const MonitorRun run = RunMonitorBinary(dir.path(), arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    const auto saved = JsonEvents(run.out, "saved");
    ASSERT_EQ(saved.size(), 1u);
    psnr[studio] = PsnrOf(ReadColourPng(saved[0].at("png")), Carried(sent, mode)).all;
  }
  EXPECT_GE(psnr[1], 40);
  EXPECT_GE(psnr[1], psnr[0] + 6);
}

}  // namespace
}  // namespace quavel::test
