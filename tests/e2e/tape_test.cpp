// A recording is a tape: time the operator spends in the menus before the
// first engine action loses none of it, QUAVEL_RX_START starts it later, and
// a start that lies outside the recording is refused at start.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/run_binary.h"
#include "tests/support/sstv_signal.h"
#include "tests/support/tone_writer.h"

namespace quavel::test {
namespace {

// A Robot 8-second picture as WAV bytes, after `leadSeconds` of a 1900 Hz
// tone (no sync in it: nothing a receiver could start on). The picture's
// samples are the same whatever the lead.
std::string RobotRecording(double leadSeconds) {
  auto schedule = SstvSignal(SstvTestMode::RobotBw8, [](int, int dot, int line) {
    return 30 + 28 * std::sin(dot / 20.0) * std::cos(line / 15.0);
  });
  schedule.push_back({LevelHz(0), 0.5});
  std::vector<float> samples;
  if (leadSeconds > 0) samples = SynthesiseTones({{1900, leadSeconds}});
  const std::vector<float> picture = SynthesiseTones(schedule);
  samples.insert(samples.end(), picture.begin(), picture.end());
  std::vector<std::int16_t> pcm;
  for (float s : samples) pcm.push_back(static_cast<std::int16_t>(std::lround(s * 32767.0)));
  return WavFileBytes(pcm);
}

std::optional<std::string> Receive(const std::string& recording, const std::string& keys,
                                   const std::map<std::string, std::string>& extra = {}) {
  BinaryRun run;
  run.environment = {{"QUAVEL_DISPLAY", "headless"}, {"QUAVEL_RX", "rec.wav"}, {"QUAVEL_TX", "none"}};
  for (const auto& [name, value] : extra) run.environment[name] = value;
  run.files["rec.wav"] = recording;
  run.keyScript = keys;
  const auto result = RunQuavelBinary(run);
  EXPECT_EQ(result.status, 0) << keys << ": " << result.stderrText;
  return result.File("pic.stv");
}

int LitPixels(const std::string& stv) {
  int lit = 0;
  for (char c : stv) lit += static_cast<unsigned char>(c) > 20;
  return lit;
}

TEST(Tape, TheRecordingStartsWhenTheProgramFirstListens) {
  const std::string recording = RobotRecording(0);
  const auto reference = Receive(recording, "2 1 S \"pic\" <Enter> Q Q");
  ASSERT_TRUE(reference.has_value());
  ASSERT_GT(LitPixels(*reference), 10'000) << "the reference holds a picture";
  // Reading the menus for longer than the picture lasts loses none of it;
  // so does a transmission, which does not listen.
  for (const char* keys :
       {"{wait 12} 2 {wait 12} 1 S \"pic\" <Enter> Q Q", "2 {wait 30} {screen menu.txt} 1 S \"pic\" <Enter> Q Q"}) {
    SCOPED_TRACE(keys);
    const auto late = Receive(recording, keys);
    ASSERT_TRUE(late.has_value());
    EXPECT_TRUE(*late == *reference) << "the picture differs after time in the menus";
  }
}

TEST(Tape, QuavelRxStartSkipsTheBeginningOfTheRecording) {
  const auto reference = Receive(RobotRecording(0), "2 1 S \"pic\" <Enter> Q Q");
  ASSERT_TRUE(reference.has_value());
  // 6.4 s of tone first: started 6.4 s in, the picture is the same to the
  // pixel; the same start on the bare recording begins inside the picture.
  const auto skipped = Receive(RobotRecording(6.4), "2 1 S \"pic\" <Enter> Q Q", {{"QUAVEL_RX_START", "6.4"}});
  ASSERT_TRUE(skipped.has_value());
  EXPECT_TRUE(*skipped == *reference);
  const auto inside = Receive(RobotRecording(0), "2 1 S \"pic\" <Enter> Q Q", {{"QUAVEL_RX_START", "6.4"}});
  ASSERT_TRUE(inside.has_value());
  EXPECT_FALSE(*inside == *reference);
}

TEST(Tape, AStartOutsideTheRecordingIsRefusedBeforeAnythingIsWritten) {
  const struct {
    const char* start;
    const char* mentions;
  } cases[] = {
      {"600", "10:00 is not inside rec.wav (0:09 long)"},
      {"-1", "\"-1\" is not a number of seconds"},
      {"1:30", "\"1:30\" is not a number of seconds"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start);
    BinaryRun run;
    run.environment = {{"QUAVEL_DISPLAY", "headless"},
                       {"QUAVEL_RX", "rec.wav"},
                       {"QUAVEL_TX", "tx.wav"},
                       {"QUAVEL_RX_START", c.start}};
    run.files["rec.wav"] = RobotRecording(0);
    run.keyScript.emplace("Q");  // built in place: assigning the literal trips a false GCC 12 -Wrestrict
    const auto result = RunQuavelBinary(run);
    EXPECT_EQ(result.status, 2);
    const auto lines = Lines(result.stderrText);
    ASSERT_EQ(lines.size(), 1u) << result.stderrText;
    EXPECT_EQ(lines[0].rfind("QUAVEL_RX_START: ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(c.mentions), std::string::npos) << lines[0];
    EXPECT_TRUE(result.FilesWritten().empty());
  }
}

}  // namespace
}  // namespace quavel::test
