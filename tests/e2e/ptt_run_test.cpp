// The built program keying Hamlib's dummy rig behind a real rigctld: fax and
// SSTV transmissions and the calibration tone key once, around their tones
// (device times from QUAVEL_STATS against the samples of the WAV written);
// a reception never keys; the rig reads unkeyed within a second after every
// way out (a normal exit, signals, SIGKILL and a crash during a
// transmission, a stalled sound card); a killed keyer is replaced by the
// program's own unkey; SIGINT, SIGTERM and SIGHUP on the sound card end the
// transmission and then the program; a frozen rigctld is "cannot unkey" and
// a failed run; the time-out releases and silences; a rig that refuses to
// key stops each transmission at its key-down; a rigctld restarted between
// two transmissions is reconnected; bad settings, a missing keying device
// and a rigctld that is not running are refused at start.
// Skipped without rigctld.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "tests/support/background_run.h"
#include "tests/support/keying_checks.h"
#include "tests/support/needed_tool.h"
#include "tests/support/rigctld_server.h"
#include "tests/support/run_binary.h"
#include "tests/support/temp_dir.h"
#include "tests/support/virtual_display.h"
#include "tests/support/wav_samples.h"

namespace quavel::test {
namespace {

namespace fs = std::filesystem;

constexpr int kWavRateHz = 11025;
constexpr std::int64_t kTailNs = 50'000'000;  // the default tail

// The statistics file's "name value" lines, in order.
std::vector<std::pair<std::string, std::string>> Statistics(const std::optional<std::string>& text) {
  std::vector<std::pair<std::string, std::string>> lines;
  if (!text) return lines;
  std::istringstream in(*text);
  std::string name, value;
  while (in >> name >> value) lines.emplace_back(name, value);
  return lines;
}

struct KeyDown {
  std::int64_t downNs = 0;
  std::int64_t releaseNs = -1;
};

std::vector<KeyDown> KeyDowns(const std::optional<std::string>& text) {
  std::vector<KeyDown> downs;
  for (const auto& [name, value] : Statistics(text)) {
    if (name == "ptt_key_down_ns") downs.push_back(KeyDown{std::stoll(value), -1});
    if (name == "ptt_release_ns" && !downs.empty() && value != "none") downs.back().releaseNs = std::stoll(value);
  }
  return downs;
}

std::string Value(const std::optional<std::string>& text, const std::string& wanted) {
  for (const auto& [name, value] : Statistics(text))
    if (name == wanted) return value;
  return "";
}

class PttRun : public ::testing::Test {
 protected:
  void SetUp() override {
    RigctldServer::StartForTest(rig_);
    if (!rig_) return;
    ptt_ = rig_->PttSetting();
  }

  BinaryRun Request(std::string keys, std::map<std::string, std::string> extra = {}) const {
    BinaryRun run;
    run.environment = {{"QUAVEL_DISPLAY", "headless"},
                       {"QUAVEL_RX", "silence"},
                       {"QUAVEL_TX", "tx.wav"},
                       {"QUAVEL_PTT", ptt_},
                       {"QUAVEL_STATS", "stats.txt"}};
    for (auto& [name, value] : extra) run.environment[name] = value;
    run.keyScript = std::move(keys);
    return run;
  }

  std::unique_ptr<RigctldServer> rig_;
  std::string ptt_;  // the QUAVEL_PTT value that reaches rig_
};

TEST_F(PttRun, EachTransmissionKeysOnceAroundItsTones) {
  // (The SSTV case first receives silence, which its automatic q ends.)
  const struct {
    const char* what;
    const char* keys;
    const char* stderrText;
  } cases[] = {
      {"fax", "1 R T Q Q Q", ""},
      {"SSTV 8 s", "2 1 T 1 Q Q Q", "quavel: the received audio has ended; an automatic q ended the reception\n"},
      {"calibration tone", "1 C W {wait 1.5} Q Q Q", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto run = RunQuavelBinary(Request(c.keys));
    ASSERT_EQ(run.status, 0) << run.stderrText;
    EXPECT_EQ(run.stderrText, c.stderrText);
    const auto stats = run.File("stats.txt");
    const auto downs = KeyDowns(stats);
    ASSERT_EQ(downs.size(), 1u) << stats.value_or("no statistics");
    EXPECT_EQ(Value(stats, "ptt_key_downs"), "1");
    EXPECT_EQ(Value(stats, "ptt_timeouts"), "0");
    const auto sounding = SoundingSpan(run.dir() / "tx.wav");
    ASSERT_TRUE(sounding);
    EXPECT_LE(downs[0].downNs, sounding->first) << "keyed after the first tone sample";
    EXPECT_GT(downs[0].downNs, sounding->first - 1'000'000) << "keyed long before the tones";
    EXPECT_GE(downs[0].releaseNs, sounding->second + kTailNs) << "released before the last tone and the tail";
    EXPECT_LT(downs[0].releaseNs, sounding->second + kTailNs + 1'000'000);
    EXPECT_EQ(rig_->Keyed(), false);
  }
}

TEST_F(PttRun, OnTheSoundCardTheReleaseWaitsUntilTheLastToneHasPlayed) {
  // SDL's disk driver plays faster than real time (4 ms a block of 23 ms);
  // the device's time runs up to 150 ms ahead of the sample playing.
  const auto run = RunQuavelBinary(Request("2 1 T 1 Q Q Q", {{"QUAVEL_TX", "soundcard"},
                                                             {"SDL_AUDIODRIVER", "disk"},
                                                             {"SDL_DISKAUDIOFILE", "out.raw"},
                                                             {"SDL_DISKAUDIODELAY", "4"}}));
  ASSERT_EQ(run.status, 0) << run.stderrText;
  const auto downs = KeyDowns(run.File("stats.txt"));
  ASSERT_EQ(downs.size(), 1u);
  const auto played = run.File("out.raw");
  ASSERT_TRUE(played);
  std::int64_t first = -1, last = -1;
  for (std::size_t i = 0; i + 1 < played->size(); i += 2) {
    if ((*played)[i] == 0 && (*played)[i + 1] == 0) continue;
    if (first < 0) first = static_cast<std::int64_t>(i / 2);
    last = static_cast<std::int64_t>(i / 2);
  }
  ASSERT_GE(first, 0);
  // The key-down lasts the tones, the time their playback lagged behind the
  // writes, and the tail.
  const std::int64_t soundNs = (last + 1 - first) * 1'000'000'000 / kWavRateHz;
  const std::int64_t lagNs = downs[0].releaseNs - downs[0].downNs - soundNs - kTailNs;
  EXPECT_GT(lagNs, 20'000'000) << "released as the last tone was written, not played";
  EXPECT_LT(lagNs, 300'000'000);
  EXPECT_EQ(rig_->Keyed(), false);
}

TEST_F(PttRun, TheTailIsTheOneAskedFor) {
  const auto run = RunQuavelBinary(Request("1 C B {wait 0.5} Q {wait 1} Q Q", {{"QUAVEL_PTT_TAIL_MS", "400"}}));
  ASSERT_EQ(run.status, 0) << run.stderrText;
  const auto downs = KeyDowns(run.File("stats.txt"));
  const auto sounding = SoundingSpan(run.dir() / "tx.wav");
  ASSERT_EQ(downs.size(), 1u);
  ASSERT_TRUE(sounding);
  EXPECT_GE(downs[0].releaseNs, sounding->second + 400'000'000);
  EXPECT_LT(downs[0].releaseNs, sounding->second + 401'000'000);
}

TEST_F(PttRun, ReceptionsAndTheTuneMeterNeverKey) {
  for (const char* keys : {"1 2 Q Q Q", "2 1 Q Q Q", "1 T {wait 0.5} x Q Q"}) {
    SCOPED_TRACE(keys);
    const auto run = RunQuavelBinary(Request(keys));
    ASSERT_EQ(run.status, 0) << run.stderrText;
    const auto stats = run.File("stats.txt");
    EXPECT_EQ(Value(stats, "ptt_key_downs"), "0") << stats.value_or("no statistics");
    EXPECT_EQ(rig_->Keyed(), false);
  }
}

TEST_F(PttRun, TheTimeOutReleasesSilencesAndEndsTheTransmission) {
  const struct {
    const char* what;
    const char* keys;
  } cases[] = {
      // The tone sounds two seconds past the limit before the operator's Q.
      {"calibration tone", "1 C W {wait 12} {screen s.txt} Q Q Q"},
      // A fax of 139 s ends at the limit as if "q" had been typed: the
      // script's Q's then find the command loop and the menus.
      {"fax", "1 R T {screen s.txt} Q Q Q"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto run = RunQuavelBinary(Request(c.keys, {{"QUAVEL_PTT_LIMIT_S", "10"}}));
    ASSERT_EQ(run.status, 0) << run.stderrText;
    EXPECT_EQ(run.stderrText,
              "QUAVEL_PTT: keyed for longer than 10 s (QUAVEL_PTT_LIMIT_S): released, the tone is stopped\n");
    const auto stats = run.File("stats.txt");
    const auto downs = KeyDowns(stats);
    ASSERT_EQ(downs.size(), 1u) << stats.value_or("no statistics");
    EXPECT_EQ(Value(stats, "ptt_timeouts"), "1");
    EXPECT_EQ(downs[0].releaseNs - downs[0].downNs, 10'000'000'000);
    const auto sounding = SoundingSpan(run.dir() / "tx.wav");
    ASSERT_TRUE(sounding);
    EXPECT_NEAR(static_cast<double>(sounding->second - sounding->first), 10e9, 2e6) << "not silenced at the limit";
    EXPECT_EQ(rig_->Keyed(), false);
  }
}

TEST_F(PttRun, BadSettingsAndAnAbsentRigAreRefusedAtStart) {
  const std::string forms =
      " is not one of none, rigctld[:HOST[:PORT]], cat:MODEL:DEVICE[:BAUD], rts:DEVICE, dtr:DEVICE, "
      "cm108:DEVICE[:GPIO], gpio:N, gpion:N";
  const struct {
    std::map<std::string, std::string> extra;
    std::string line;
  } cases[] = {
      {{{"QUAVEL_PTT", "vox"}}, "QUAVEL_PTT: \"vox\"" + forms},
      {{{"QUAVEL_PTT", "cm108:/dev/hidraw0:12"}}, "QUAVEL_PTT: \"cm108:/dev/hidraw0:12\"" + forms},
      {{{"QUAVEL_PTT_LIMIT_S", "5"}}, "QUAVEL_PTT_LIMIT_S: \"5\" is not a whole number from 10 to 3600"},
      {{{"QUAVEL_PTT", "rts:/dev/null"}}, "QUAVEL_PTT: cannot open the RTS line of /dev/null (IO error)"},
      {{{"QUAVEL_PTT", "rts:/dev/ttyUSB9"}}, "QUAVEL_PTT: /dev/ttyUSB9 does not exist"},
      {{{"QUAVEL_PTT", "dtr:/nonexistent/tty"}}, "QUAVEL_PTT: /nonexistent/tty does not exist"},
      {{{"QUAVEL_PTT", "cm108:/dev/hidraw9"}}, "QUAVEL_PTT: /dev/hidraw9 does not exist"},
      {{{"QUAVEL_PTT", "cat:1:/dev/ttyUSB9:9600"}}, "QUAVEL_PTT: /dev/ttyUSB9 does not exist"},
      {{{"QUAVEL_PTT", "cat:999999:/dev/ttyUSB0"}}, "QUAVEL_PTT: Hamlib knows no rig model 999999"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const auto run = RunQuavelBinary(Request("1 R T Q Q Q", c.extra));
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.stderrText, c.line + "\n");
    EXPECT_TRUE(run.FilesWritten().empty()) << "something was written";
  }
  // A rigctld that is not running.
  rig_.reset();
  const auto run = RunQuavelBinary(Request("1 R T Q Q Q"));
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.stderrText, "QUAVEL_PTT: cannot open rigctld at " + ptt_.substr(8) + " (IO error)\n");
  EXPECT_TRUE(run.FilesWritten().empty());
}

TEST_F(PttRun, EveryWayOutDuringATransmissionUnkeysWithinASecond) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGKILL, SIGSEGV}) {
    SCOPED_TRACE(strsignal(sig));
    // A fax sent in real time: about two minutes of keying.
    Background program({{"QUAVEL_DISPLAY", "headless"},
                        {"QUAVEL_RX", "silence"},
                        {"QUAVEL_TX", "tx.wav"},
                        {"QUAVEL_PACE", "realtime"},
                        {"QUAVEL_PTT", rig_->PttSetting()}},
                       "1 R T Q Q Q");
    ASSERT_TRUE(rig_->WaitFor(true, 10'000)) << "never keyed";
    program.Signal(sig);
    const auto signalled = std::chrono::steady_clock::now();
    const int status = program.Wait();
    // A sanitizer build turns the crash into an exit with status 1.
    const bool crashReported = sig == SIGSEGV && WIFEXITED(status) && WEXITSTATUS(status) != 0;
    EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == sig) || crashReported) << status;
    EXPECT_TRUE(rig_->WaitFor(false, 1000)) << "still keyed a second after the program ended";
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(2));
  }
}

// The environment of a fax sent in real time through `ptt`.
std::map<std::string, std::string> RealTimeFax(const std::string& ptt, std::map<std::string, std::string> extra = {}) {
  std::map<std::string, std::string> environment{{"QUAVEL_DISPLAY", "headless"}, {"QUAVEL_RX", "silence"},
                                                 {"QUAVEL_TX", "tx.wav"},        {"QUAVEL_PACE", "realtime"},
                                                 {"QUAVEL_STATS", "stats.txt"},  {"QUAVEL_PTT", ptt}};
  for (auto& [name, value] : extra) environment[name] = value;
  return environment;
}

// The keyer process of program `pid` (its only child).
pid_t KeyerOf(pid_t pid) {
  std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  pid_t keyer = -1;
  children >> keyer;
  return keyer;
}

TEST_F(PttRun, AKilledKeyerIsReplacedByTheProgramsOwnUnkeyAndTheRunFails) {
  // The fax ends at the limit; the program then reads the script's Q's.
  Background program(RealTimeFax(ptt_, {{"QUAVEL_PTT_LIMIT_S", "10"}}), "1 R T Q Q Q");
  ASSERT_TRUE(rig_->WaitFor(true, 10'000)) << "never keyed";
  const pid_t keyer = KeyerOf(program.Pid());
  ASSERT_GT(keyer, 0);
  ASSERT_EQ(kill(keyer, SIGKILL), 0);
  EXPECT_TRUE(rig_->WaitFor(false, 1000)) << "still keyed a second after the keyer was killed";
  const int status = program.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  const std::string errors = program.Errors();
  EXPECT_TRUE(errors.starts_with("QUAVEL_PTT: the keyer has ended; the program has unkeyed rigctld at " +
                                 ptt_.substr(8) + "\n"))
      << errors;
  EXPECT_EQ(rig_->Keyed(), false);
}

// SIGINT, SIGTERM and SIGHUP end a transmission on the sound card (SDL's
// disk driver playing in real time) at once: the rig is unkeyed within a
// second, the run is finished (its statistics written) and the program is
// ended by the signal itself.
TEST_F(PttRun, ASignalOnTheSoundCardEndsTheTransmissionUnkeysAndEndsTheProgramByIt) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    Background program(RealTimeFax(ptt_, {{"QUAVEL_TX", "soundcard"},
                                          {"SDL_AUDIODRIVER", "disk"},
                                          {"SDL_DISKAUDIOFILE", "out.raw"},
                                          {"QUAVEL_PTT_LIMIT_S", "60"}}),
                       "1 R T Q Q Q");
    ExpectSignalEndsKeyedRun(program, *rig_, sig);
    const auto downs = KeyDowns(program.Read("stats.txt"));
    ASSERT_EQ(downs.size(), 1u) << "the run was not finished before the signal ended it";
    EXPECT_GE(downs[0].releaseNs, downs[0].downNs) << "no release recorded";
    EXPECT_EQ(program.Errors(), "");
  }
}

// Outside a transmission, Ctrl-C and SIGTERM end a headless run on the sound
// card at once, as they end any program (SDL's own handlers would take them
// as a quit event nobody reads).
TEST(SoundCardSignals, CtrlCAndSigtermEndAHeadlessRunOnTheSoundCard) {
  for (int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(strsignal(sig));
    Background program({{"QUAVEL_DISPLAY", "headless"},
                        {"QUAVEL_RX", "silence"},
                        {"QUAVEL_TX", "soundcard"},
                        {"SDL_AUDIODRIVER", "disk"},
                        {"SDL_DISKAUDIOFILE", "out.raw"}},
                       "{wait 30} Q");
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    program.Signal(sig);
    const auto signalled = std::chrono::steady_clock::now();
    const int status = program.Wait();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status << ": " << program.Errors();
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(3));
  }
}

// A rigctld that freezes while the rig is keyed (a forwarder in front of it
// stops passing bytes): the release is never confirmed, so the program says
// it cannot unkey, asks again, and its status says the run failed.
TEST_F(PttRun, AReleaseTheRigNeverConfirmsIsCannotUnkeyAndAFailedRun) {
  StallingProxy proxy(rig_->Port());
  ASSERT_TRUE(proxy.Ready());
  Background program(RealTimeFax(proxy.PttSetting()), "1 C W {wait 2} Q Q Q");
  ASSERT_TRUE(rig_->WaitFor(true, 10'000)) << "never keyed";
  proxy.Stall();
  const auto stalled = std::chrono::steady_clock::now();
  const int status = program.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  EXPECT_LT(std::chrono::steady_clock::now() - stalled, std::chrono::seconds(12)) << "the tries are not bounded";
  const std::string errors = program.Errors();
  EXPECT_NE(errors.find("QUAVEL_PTT: cannot unkey rigctld at " + proxy.PttSetting().substr(8) + " (no answer)\n"),
            std::string::npos)
      << errors;
  EXPECT_EQ(rig_->Keyed(), true) << "the stalled proxy passed the release after all";
}

TEST_F(PttRun, AStalledSoundCardEndsTheTransmissionAndUnkeys) {
  // SDL's disk driver with a block delay far beyond a second: the playback
  // stalls once its first blocks are queued.
  Background program({{"QUAVEL_DISPLAY", "headless"},
                      {"QUAVEL_RX", "silence"},
                      {"QUAVEL_TX", "soundcard"},
                      {"SDL_AUDIODRIVER", "disk"},
                      {"SDL_DISKAUDIOFILE", "out.raw"},
                      {"SDL_DISKAUDIODELAY", "4000"},
                      {"QUAVEL_PTT", rig_->PttSetting()}},
                     "1 R T Q Q Q");
  ASSERT_TRUE(rig_->WaitFor(true, 10'000)) << "never keyed";
  const auto keyed = std::chrono::steady_clock::now();
  EXPECT_TRUE(rig_->WaitFor(false, 4000)) << "still keyed on a stalled card";
  EXPECT_LT(std::chrono::steady_clock::now() - keyed, std::chrono::milliseconds(3500));
}

}  // namespace
}  // namespace quavel::test

namespace quavel::test {
namespace {

TEST_F(PttRun, TheCompanionToolKeysForItsSecondsAndUnkeys) {
  const std::map<std::string, std::string> environment = {{"QUAVEL_PTT", ptt_}};
  Background test(environment, "", QUAVEL_PIC_BINARY, {"ptt", "test", "1"});
  EXPECT_TRUE(rig_->WaitFor(true, 10'000)) << "the test did not key";
  const auto keyed = std::chrono::steady_clock::now();
  EXPECT_TRUE(rig_->WaitFor(false, 5000)) << "the test did not unkey";
  EXPECT_GE(std::chrono::steady_clock::now() - keyed, std::chrono::milliseconds(600));
  const int status = test.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(test.Output(), "keying rigctld at " + ptt_.substr(8) +
                               " for 1 s\nkeyed: the rig reports keyed\nreleased: the rig reports not keyed\n");

  ASSERT_TRUE(rig_->SetKeyed(true));
  Background off(environment, "", QUAVEL_PIC_BINARY, {"ptt", "off"});
  const int offStatus = off.Wait();
  EXPECT_TRUE(WIFEXITED(offStatus) && WEXITSTATUS(offStatus) == 0) << offStatus;
  EXPECT_EQ(off.Output(), "unkeying rigctld at " + ptt_.substr(8) + "\nunkeyed: the rig reports not keyed\n");
  EXPECT_EQ(rig_->Keyed(), false);
}

// A missing serial or CM108 keying device is named at start by the
// companion tool as by the program.
TEST(PttMissingDevice, TheCompanionToolNamesTheMissingDevice) {
  for (const char* ptt : {"rts:/dev/ttyUSB9", "cm108:/dev/hidraw9"}) {
    SCOPED_TRACE(ptt);
    Background test({{"QUAVEL_PTT", ptt}}, "", QUAVEL_PIC_BINARY, {"ptt", "test", "0.1"});
    const int status = test.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
    const std::string device = std::string(ptt).substr(std::string(ptt).find(':') + 1);
    EXPECT_EQ(test.Errors(), "quavel-pic: QUAVEL_PTT: " + device + " does not exist\n");
    EXPECT_EQ(test.Output(), "");
  }
}

// A rigctld whose dummy rig refuses every PTT command.
class PttRefused : public ::testing::Test {
 protected:
  void SetUp() override { RigctldServer::StartForTest(rig_, false); }
  BinaryRun Request(std::string keys) const {
    BinaryRun request;
    request.environment = {{"QUAVEL_DISPLAY", "headless"},
                           {"QUAVEL_RX", "silence"},
                           {"QUAVEL_TX", "tx.wav"},
                           {"QUAVEL_STATS", "stats.txt"},
                           {"QUAVEL_PTT", rig_->PttSetting()}};
    request.keyScript = std::move(keys);
    return request;
  }
  std::unique_ptr<RigctldServer> rig_;
};

// A rig that refuses to key is told, not passed over in silence.
TEST_F(PttRefused, ARigThatDoesNotKeyIsOneLineAndTheToolsStatusOne) {
  const std::string line = "QUAVEL_PTT: cannot key rigctld at " + rig_->PttSetting().substr(8) + " (Invalid parameter)";
  const auto run = RunQuavelBinary(Request("1 C S {wait 0.5} Q Q Q"));
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.stderrText, line + "\n");

  Background test({{"QUAVEL_PTT", rig_->PttSetting()}}, "", QUAVEL_PIC_BINARY, {"ptt", "test", "0.1"});
  const int status = test.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  EXPECT_EQ(test.Output(), "keying rigctld at " + rig_->PttSetting().substr(8) +
                               " for 0.1 s\nfailed: " + line.substr(12) + "\nfailed: cannot unkey rigctld at " +
                               rig_->PttSetting().substr(8) + " (Invalid parameter)\n");
}

// A rigctld that refuses PTT: each transmission stops at its key-down,
// before a tone is written, with the one line; the next one tries again.
TEST_F(PttRefused, EachTransmissionToARigThatDoesNotKeyStopsAtOnce) {
  const std::string line =
      "QUAVEL_PTT: cannot key rigctld at " + rig_->PttSetting().substr(8) + " (Invalid parameter)\n";
  const auto run = RunQuavelBinary(Request("1 R T T Q Q Q"));  // two fax transmissions
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.stderrText, line + line);
  const auto downs = KeyDowns(run.File("stats.txt"));
  ASSERT_EQ(downs.size(), 2u) << "the second transmission did not try to key";
  for (const KeyDown& down : downs) EXPECT_EQ(down.releaseNs, down.downNs) << "not stopped at its key-down";
  EXPECT_FALSE(SoundingSpan(run.dir() / "tx.wav").has_value()) << "tones went out unkeyed";
}

// rigctld restarted between two transmissions (a rig power-cycled): the
// keyer opens it anew, says so, and the second transmission is keyed for
// all of its length as the first was.
TEST_F(PttRun, ARigctldRestartedBetweenTransmissionsIsReconnected) {
  TempDir scratch(TempDir::Enter::No, "ptt");
  const std::string fifo = (scratch.path() / "keys.fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  const fs::path first = scratch.path() / "first.txt";
  bool restarted = false;
  std::thread writer([&] {
    std::ofstream keys(fifo);
    // The wait lets the first key-down's release come due in device time.
    keys << "1 R T {wait 1} {screen " << first.string() << "}\n" << std::flush;
    for (int i = 0; i < 1000 && !fs::exists(first); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the keyer's release by its wall clock
    restarted = fs::exists(first) && rig_->Restart();
    keys << "T Q Q Q\n" << std::flush;
  });
  BinaryRun request = Request("");
  request.keyScript.reset();
  request.environment["QUAVEL_KEYS"] = fifo;
  const auto run = RunQuavelBinary(request);
  writer.join();
  ASSERT_TRUE(restarted);
  EXPECT_EQ(run.status, 0) << run.stderrText;
  EXPECT_NE(run.stderrText.find("QUAVEL_PTT: reconnected to rigctld at " + ptt_.substr(8) + "\n"), std::string::npos)
      << run.stderrText;
  EXPECT_EQ(run.stderrText.find("cannot"), std::string::npos) << run.stderrText;
  const auto downs = KeyDowns(run.File("stats.txt"));
  ASSERT_EQ(downs.size(), 2u);
  for (const KeyDown& down : downs) EXPECT_GT(down.releaseNs - down.downNs, 100'000'000'000) << "a fax not keyed";
  EXPECT_EQ(rig_->Keyed(), false);
}

}  // namespace
}  // namespace quavel::test

namespace quavel::test {
namespace {

// The title of the program's window on display `x` ("" while there is none).
std::string WindowTitle(const VirtualDisplay& x) {
  return Shell("DISPLAY=" + x.Name() + " xdotool search --name QUAVEL getwindowname %@ 2>/dev/null");
}

// In the window, SIGTERM closes it and the program ends normally: the rig is
// released on that way out too, and the keying's lines show in the title.
TEST(PttWindow, ClosingTheWindowUnkeysAndTheTitleShowsTheKeyingsLines) {
  QUAVEL_NEED_TOOL(VirtualDisplayToolsPresent(), "Xvfb or xdotool missing");
  std::unique_ptr<RigctldServer> rig, refusing;
  RigctldServer::StartForTest(rig);
  if (!rig) return;
  RigctldServer::StartForTest(refusing, false);
  if (!refusing) return;
  const VirtualDisplay x;
  if (!x.Ready()) GTEST_SKIP() << "Xvfb did not start";
  const auto environment = [&](const RigctldServer& server) {
    return std::map<std::string, std::string>{{"DISPLAY", x.Name()},
                                              {"QUAVEL_DISPLAY", "window"},
                                              {"QUAVEL_RX", "silence"},
                                              {"QUAVEL_TX", "none"},
                                              {"QUAVEL_PTT", server.PttSetting()},
                                              // The X libraries keep a few allocations to the end.
                                              {"ASAN_OPTIONS", "detect_leaks=0"}};
  };
  {
    SCOPED_TRACE("a rig that keys");
    Background program(environment(*rig), "1 C W");
    ASSERT_TRUE(rig->WaitFor(true, 20'000)) << "the calibration tone did not key: " << program.Errors();
    program.Signal(SIGTERM);
    const int status = program.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(rig->WaitFor(false, 1000));
  }
  {
    SCOPED_TRACE("a rig that refuses");
    Background program(environment(*refusing), "1 C W");
    const std::string line =
        "QUAVEL - QUAVEL_PTT: cannot key rigctld at " + refusing->PttSetting().substr(8) + " (Invalid parameter)\n";
    std::string title;
    for (int i = 0; i < 1000 && title != line; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      title = WindowTitle(x);
    }
    EXPECT_EQ(title, line);
    program.Signal(SIGTERM);
    const int status = program.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
}

}  // namespace
}  // namespace quavel::test
