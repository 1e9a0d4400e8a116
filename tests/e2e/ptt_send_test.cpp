// quavel-pic send keying Hamlib's dummy rig behind a real rigctld, as the
// operator program keys: once around the tones (key-down no later than the
// first tone sample, release after the last and the tail), on the sound
// card after the last tone has played, cut at the time limit, and unkeyed
// within a second on every way out during a transmission (Ctrl-C, SIGTERM,
// SIGHUP, SIGKILL, a stalled card). Skipped without rigctld.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "tests/support/background_run.h"
#include "tests/support/keying_checks.h"
#include "tests/support/rigctld_server.h"
#include "tests/support/run_pic.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wav_samples.h"

namespace quavel::test {
namespace {

constexpr std::int64_t kTailNs = 50'000'000;  // the default tail
const std::string kPicture = std::string(QUAVEL_SOURCE_DIR) + "/docs/test-card.png";

struct KeyDown {
  std::int64_t downNs = 0, releaseNs = -1;
  bool timedOut = false;
};

std::vector<KeyDown> KeyDowns(const nlohmann::json& summary) {
  std::vector<KeyDown> downs;
  for (const auto& d : summary["key_downs"])
    downs.push_back(
        {d["key_down_ns"], d["release_ns"].is_null() ? -1 : d["release_ns"].get<std::int64_t>(), d["timed_out"]});
  return downs;
}

class PttSend : public ::testing::Test {
 protected:
  void SetUp() override { RigctldServer::StartForTest(rig_); }
  std::unique_ptr<RigctldServer> rig_;
};

TEST_F(PttSend, AFileTransmissionKeysOnceAroundItsTones) {
  if (!rig_) return;
  const TempDir dir;
  for (const char* rate : {"11025", "48000"}) {
    SCOPED_TRACE(rate);
    const PicRun run = RunPic({"send", "robot-bw8", kPicture, "--out", "bw8.wav", "--rate", rate, "--json"},
                              {{"QUAVEL_PTT", rig_->PttSetting()}});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto downs = KeyDowns(nlohmann::json::parse(run.out));
    ASSERT_EQ(downs.size(), 1u) << run.out;
    const auto sounding = SoundingSpan("bw8.wav");
    ASSERT_TRUE(sounding);
    const auto [first, end] = *sounding;
    EXPECT_LE(downs[0].downNs, first) << "keyed after the first tone sample";
    EXPECT_GT(downs[0].downNs, first - 1'000'000) << "keyed long before the tones";
    EXPECT_GE(downs[0].releaseNs, end + kTailNs) << "released before the last tone and the tail";
    EXPECT_LT(downs[0].releaseNs, end + kTailNs + 1'000'000);
    EXPECT_FALSE(downs[0].timedOut);
    EXPECT_EQ(rig_->Keyed(), false);
  }
}

TEST_F(PttSend, OnTheSoundCardTheReleaseWaitsUntilTheLastToneHasPlayed) {
  if (!rig_) return;
  const TempDir dir;
  const PicRun run = RunPic({"send", "robot-bw8", kPicture, "--json"}, {{"QUAVEL_PTT", rig_->PttSetting()},
                                                                        {"QUAVEL_TX", "soundcard"},
                                                                        {"SDL_AUDIODRIVER", "disk"},
                                                                        {"SDL_DISKAUDIOFILE", "out.raw"},
                                                                        {"SDL_DISKAUDIODELAY", "4"}});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto summary = nlohmann::json::parse(run.out);
  const auto downs = KeyDowns(summary);
  ASSERT_EQ(downs.size(), 1u);
  const std::int64_t soundNs = static_cast<std::int64_t>(summary["seconds"].get<double>() * 1e9);
  const std::int64_t lagNs = downs[0].releaseNs - downs[0].downNs - soundNs - kTailNs;
  EXPECT_GT(lagNs, 20'000'000) << "released as the last tone was written, not played";
  EXPECT_LT(lagNs, 300'000'000);
  EXPECT_EQ(rig_->Keyed(), false);
}

TEST_F(PttSend, TheTimeLimitReleasesAndCutsTheTransmission) {
  if (!rig_) return;
  const TempDir dir;
  const PicRun run = RunPic({"send", "robot36", kPicture, "--out", "r36.wav", "--json"},
                            {{"QUAVEL_PTT", rig_->PttSetting()}, {"QUAVEL_PTT_LIMIT_S", "10"}});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "QUAVEL_PTT: keyed for longer than 10 s (QUAVEL_PTT_LIMIT_S): released, the tone is stopped\n");
  const auto summary = nlohmann::json::parse(run.out);
  EXPECT_FALSE(summary["completed"].get<bool>());
  const auto downs = KeyDowns(summary);
  ASSERT_EQ(downs.size(), 1u);
  EXPECT_TRUE(downs[0].timedOut);
  EXPECT_EQ(downs[0].releaseNs - downs[0].downNs, 10'000'000'000);
  const auto sounding = SoundingSpan("r36.wav");
  ASSERT_TRUE(sounding);
  const auto [first, end] = *sounding;
  EXPECT_NEAR(static_cast<double>(end - first), 10e9, 2e6) << "not silenced at the limit";
  EXPECT_EQ(rig_->Keyed(), false);
}

// Scottie DX (4 1/2 minutes) on the sound card, SDL's disk driver playing
// in real time.
std::map<std::string, std::string> RealTime(const std::string& ptt, const char* delay = nullptr) {
  std::map<std::string, std::string> environment{
      {"QUAVEL_PTT", ptt}, {"QUAVEL_TX", "soundcard"}, {"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", "out.raw"}};
  if (delay) environment["SDL_DISKAUDIODELAY"] = delay;
  return environment;
}

TEST_F(PttSend, EveryWayOutDuringATransmissionUnkeysWithinASecond) {
  if (!rig_) return;
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
    SCOPED_TRACE(strsignal(sig));
    Background program(RealTime(rig_->PttSetting()), "", QUAVEL_PIC_BINARY, {"send", "scottie-dx", kPicture});
    ExpectSignalEndsKeyedRun(program, *rig_, sig);
    EXPECT_EQ(program.Output(), "");  // no summary of a transmission cut by a signal
  }
}

TEST_F(PttSend, AStalledSoundCardEndsTheTransmissionAndUnkeys) {
  if (!rig_) return;
  // A block delay far beyond a second: the playback stalls once its first blocks are queued.
  Background program(RealTime(rig_->PttSetting(), "4000"), "", QUAVEL_PIC_BINARY, {"send", "scottie-dx", kPicture});
  ASSERT_TRUE(rig_->WaitFor(true, 10'000)) << "never keyed";
  const auto keyed = std::chrono::steady_clock::now();
  EXPECT_TRUE(rig_->WaitFor(false, 4000)) << "still keyed on a stalled card";
  EXPECT_LT(std::chrono::steady_clock::now() - keyed, std::chrono::milliseconds(3500));
  const int status = program.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  EXPECT_TRUE(program.Errors().find("quavel-pic: the sound card stopped playing; sending ended at") !=
              std::string::npos)
      << program.Errors();
}

}  // namespace
}  // namespace quavel::test
