// Every reception choice ends when its recording ends: each fax choice (1..4)
// and each SSTV choice (1..7 and S) runs through the built program, headless,
// on an empty recording, silence, white noise and a steady tone. The run must
// come back to the command loop and end normally, and the device's final
// time (from the statistics file QUAVEL_STATS names) must lie within the
// recording's length plus a fixed allowance of interface clock periods: the
// bound is on device time, which does not depend on the host's speed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/run_binary.h"
#include "tests/support/tone_writer.h"

namespace quavel::test {
namespace {

constexpr double kClockPeriodSeconds = 512e-6;
constexpr double kRecordingSeconds = 3.0;
// Clock periods a reception may run past the end of its recording before it
// notices (the automatic q is typed as soon as the recording has ended), plus
// the menus around it: one second's worth.
constexpr long kAllowancePeriods = 1953;

enum class Input { Empty, Silence, Noise, Tone };

const char* NameOf(Input input) {
  switch (input) {
    case Input::Empty: return "Empty";
    case Input::Silence: return "Silence";
    case Input::Noise: return "Noise";
    case Input::Tone: return "Tone";
  }
  return "?";
}

double SecondsOf(Input input) { return input == Input::Empty ? 0.0 : kRecordingSeconds; }

// The recording's WAV bytes, written by the test-side tone writer.
std::string RecordingBytes(Input input) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("quavel-hang-" + std::to_string(::getpid()) + "-" + NameOf(input));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "rec.wav").string();
  ToneWriterOptions options;
  std::vector<ToneSegment> schedule;
  switch (input) {
    case Input::Empty: break;
    case Input::Silence: schedule = {{0, kRecordingSeconds}}; break;
    case Input::Noise:
      // A faint tone buried 30 dB under white noise: the noise is what is heard.
      schedule = {{1900, kRecordingSeconds}};
      options.amplitude = 0.01;
      options.snrDb = -30;
      break;
    case Input::Tone: schedule = {{1200, kRecordingSeconds}}; break;  // a steady sync tone
  }
  EXPECT_TRUE(WriteToneWav(path, schedule, options));
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  std::filesystem::remove_all(dir);
  return bytes;
}

struct Choice {
  const char* name;
  const char* keys;  // from the main menu to the reception, and back out to the end
  // Samples (one per clock period) the choice may take without looking for
  // a q: the AVT reception searches up to 12,000 samples for its start tone.
  long deafPeriods = 0;
};

// An autostart fax that takes noise in the recording for a start signal
// waits out the start signal's 13,671 periods without looking for a q; that
// may begin as late as the recording's end.
constexpr long kFaxStartWaitPeriods = 13671 + static_cast<long>(kRecordingSeconds / kClockPeriodSeconds);

// Main menu 1 is the fax menu, 2 the SSTV menu; Q leaves each screen.
constexpr Choice kChoices[] = {
    {"Fax1", "1 1 Q Q Q", kFaxStartWaitPeriods},
    {"Fax2", "1 2 Q Q Q", kFaxStartWaitPeriods},
    {"Fax3", "1 3 Q Q Q"},
    {"Fax4", "1 4 Q Q Q"},
    {"Sstv1", "2 1 Q Q Q"},
    {"Sstv2", "2 2 Q Q Q"},
    {"SstvS", "2 S Q Q Q"},
    {"Sstv3", "2 3 Q Q Q"},
    {"Sstv4", "2 4 Q Q Q"},
    {"Sstv5", "2 5 Q Q Q"},
    {"Sstv6", "2 6 Q Q Q"},
    {"Sstv7", "2 7 Q Q Q", 12000},
};

std::map<std::string, long> ReadStatistics(const std::string& text) {
  std::map<std::string, long> values;
  std::istringstream in(text);
  std::string name;
  long value = 0;
  while (in >> name >> value) values[name] = value;
  return values;
}

class ReceptionEnds : public ::testing::TestWithParam<Input> {};

TEST_P(ReceptionEnds, EveryChoiceReturnsWithinTheRecordingAndItsAllowance) {
  const Input input = GetParam();
  const std::string recording = RecordingBytes(input);
  ASSERT_FALSE(recording.empty());
  const long recordingPeriods = static_cast<long>(SecondsOf(input) / kClockPeriodSeconds);
  for (const Choice& choice : kChoices) {
    SCOPED_TRACE(choice.name);
    const long bound = std::max(recordingPeriods, choice.deafPeriods) + kAllowancePeriods;
    BinaryRun run;
    run.environment = {
        {"QUAVEL_DISPLAY", "headless"}, {"QUAVEL_RX", "rec.wav"}, {"QUAVEL_TX", "none"}, {"QUAVEL_STATS", "stats.txt"}};
    run.files = {{"rec.wav", recording}};
    run.keyScript = choice.keys;
    const BinaryResult result = RunQuavelBinary(run);
    // Status 0: every Q of the script found its screen, so the reception
    // came back to its command loop and the program ended from the main menu.
    EXPECT_EQ(result.status, 0) << result.stderrText;
    const auto stats = result.File("stats.txt");
    ASSERT_TRUE(stats.has_value()) << "no statistics written";
    const auto values = ReadStatistics(*stats);
    ASSERT_TRUE(values.count("clock_periods")) << *stats;
    EXPECT_EQ(values.at("exit_status"), 0);
    EXPECT_LE(values.at("clock_periods"), bound) << "device time ran past the recording's end";
    // The reception did listen to the recording: it ran at least to its end.
    EXPECT_GE(values.at("clock_periods"), recordingPeriods);
  }
}

INSTANTIATE_TEST_SUITE_P(Inputs, ReceptionEnds,
                         ::testing::Values(Input::Empty, Input::Silence, Input::Noise, Input::Tone),
                         [](const ::testing::TestParamInfo<Input>& info) { return std::string(NameOf(info.param)); });

}  // namespace
}  // namespace quavel::test
