// Engine actions in a headless run: a reception gets its q when the
// recording has ended (here: silence, no recording), a transmission runs to
// its end unless the script gives {q}. The transmitted WAV's length shows
// where it stopped, measured against the fax signal's published counts.
#include <gtest/gtest.h>

#include "tests/support/run_binary.h"

namespace quavel::test {
namespace {

// Seconds of audio in a PCM WAV file (from its fmt and data chunks).
std::optional<double> WavSeconds(const std::string& bytes) {
  auto u32 = [&](std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return v;
  };
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) return std::nullopt;
  std::uint32_t bytesPerSecond = 0;
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    const std::string id = bytes.substr(at, 4);
    const std::uint32_t size = u32(at + 4);
    if (id == "fmt " && at + 16 <= bytes.size()) bytesPerSecond = u32(at + 8 + 8);
    if (id == "data") {
      if (bytesPerSecond == 0) return std::nullopt;
      return static_cast<double>(size) / bytesPerSecond;
    }
    at += 8 + size + (size & 1);
  }
  return std::nullopt;
}

// Fax transmission timings in interface clock periods of 512 us.
constexpr double kPeriodSeconds = 512e-6;
constexpr int kLeadInPeriods = 512;
constexpr int kStartSignalPeriods = 1220 * 8;
constexpr int kPhasingPeriods = 20 * (10 + 512);
constexpr int kLinePeriods = 522;
constexpr double kPreambleSeconds = (kLeadInPeriods + kStartSignalPeriods + kPhasingPeriods) * kPeriodSeconds;

BinaryRun Request(std::string keys) {
  BinaryRun run;
  run.environment = {{"QUAVEL_DISPLAY", "headless"}, {"QUAVEL_RX", "silence"}, {"QUAVEL_TX", "tx.wav"}};
  run.keyScript = std::move(keys);
  return run;
}

TEST(EngineActionRun, AReceptionEndsWhenTheRecordingHasEnded) {
  // Main menu 1, fax menu 2 (recorded autostart): with silence there is no
  // recording, so the automatic q ends the reception and the command loop shows.
  const auto run = RunQuavelBinary(Request("1 2 {screen r.txt} Q Q Q"));
  EXPECT_EQ(run.status, 0) << run.stderrText;
  const auto dump = run.File("r.txt");
  ASSERT_TRUE(dump.has_value());
  const auto lines = Lines(*dump);
  ASSERT_GE(lines.size(), 23u);
  EXPECT_TRUE(lines[22].starts_with("** COMMAND **")) << lines[22];
}

TEST(EngineActionRun, ATransmissionStopsOnlyAtItsQuit) {
  const struct {
    const char* keys;
    int linesSent;
  } cases[] = {
      // Recall the (blank) picture, transmit it: the quit is polled after each line.
      {"1 R T {q} Q Q Q", 1},
      {"1 R T Q Q Q", 480},  // no automatic q for a transmission
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    const auto run = RunQuavelBinary(Request(c.keys));
    EXPECT_EQ(run.status, 0) << run.stderrText;
    const auto wav = run.File("tx.wav");
    ASSERT_TRUE(wav.has_value());
    const auto seconds = WavSeconds(*wav);
    ASSERT_TRUE(seconds.has_value());
    const double sent = kPreambleSeconds + c.linesSent * kLinePeriods * kPeriodSeconds;
    EXPECT_GE(*seconds, sent - 0.01);
    EXPECT_LT(*seconds, sent + 0.5);  // the menus' register accesses add a little
  }
}

}  // namespace
}  // namespace quavel::test
