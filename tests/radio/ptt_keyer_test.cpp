// The keyer process against Hamlib's dummy rig behind a real rigctld: it
// keys and unkeys as told and reports what the rig reads back, releases
// after a delay and by its own time-out, ignores the terminal's signals, and
// unkeys when the program's end of its socket closes; a killed keyer is
// replaced by the program's own unkey; a lost connection (rigctld stopped,
// then started again) is opened anew. Needs rigctld.
#include "platform/radio/ptt_keyer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "app/common/ptt_environment.h"
#include "tests/support/rigctld_server.h"

namespace quavel {
namespace {

using test::RigctldServer;
using Kind = KeyerNote::Kind;

RigSetup SetupFor(const RigctldServer& rig) {
  auto form = ParsePttForm(rig.PttSetting());
  return *std::get<std::optional<RigSetup>>(form);
}

std::unique_ptr<Keyer> StartKeyer(const RigctldServer& rig, DeviceTime limit = DeviceTime::Seconds(60.0)) {
  auto started = Keyer::Start(SetupFor(rig), limit);
  if (auto* refused = std::get_if<Refusal>(&started)) {
    ADD_FAILURE() << refused->line;
    return nullptr;
  }
  return std::get<std::unique_ptr<Keyer>>(std::move(started));
}

// The next note within `ms`, or a Failed note saying none came.
KeyerNote NextNote(Keyer& keyer, int ms = 2000) {
  auto notes = keyer.TakeNotes(ms);
  if (notes.empty()) return KeyerNote{Kind::Failed, PttReadback::Unknown, "no note"};
  EXPECT_EQ(notes.size(), 1u);
  return notes.front();
}

class KeyerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RigctldServer::StartForTest(rig_);
  }
  std::unique_ptr<RigctldServer> rig_;
};

// The notes that come within `ms`, until `count` have.
std::vector<KeyerNote> Notes(Keyer& keyer, std::size_t count, int ms = 3000) {
  std::vector<KeyerNote> notes;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (notes.size() < count && std::chrono::steady_clock::now() < deadline) {
    for (KeyerNote& note : keyer.TakeNotes(100)) notes.push_back(std::move(note));
  }
  return notes;
}

TEST_F(KeyerTest, ALostConnectionIsOpenedAnewAtTheNextCommand) {
  auto keyer = StartKeyer(*rig_);
  ASSERT_TRUE(keyer);
  const std::string what = SetupFor(*rig_).what;
  keyer->Key();
  ASSERT_EQ(NextNote(*keyer).kind, Kind::Keyed);
  keyer->Release(0);
  ASSERT_EQ(NextNote(*keyer).kind, Kind::Released);

  // Switched off: the command fails, and so does the open tried for it.
  rig_->Stop();
  keyer->Key();
  const KeyerNote refused = NextNote(*keyer, 5000);
  EXPECT_EQ(refused.kind, Kind::Failed);
  EXPECT_EQ(refused.text, "cannot key " + what + " (IO error)");

  // Back on the same port: the next key-down opens the rig first.
  ASSERT_TRUE(rig_->Restart());
  keyer->Key();
  const auto notes = Notes(*keyer, 2);
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0].kind, Kind::Told);
  EXPECT_EQ(notes[0].text, "reconnected to " + what);
  EXPECT_EQ(notes[1].kind, Kind::Keyed);
  EXPECT_EQ(notes[1].readback, PttReadback::Keyed);
  EXPECT_EQ(rig_->Keyed(), true);
  keyer->ForceOff();
  EXPECT_EQ(NextNote(*keyer).kind, Kind::Released);
  EXPECT_EQ(rig_->Keyed(), false);
}

TEST_F(KeyerTest, KeysAndReleasesWithTheRigsReadBack) {
  auto keyer = StartKeyer(*rig_);
  ASSERT_TRUE(keyer);
  EXPECT_EQ(rig_->Keyed(), false);
  keyer->Key();
  const KeyerNote keyed = NextNote(*keyer);
  EXPECT_EQ(keyed.kind, Kind::Keyed) << keyed.text;
  EXPECT_EQ(keyed.readback, PttReadback::Keyed);
  EXPECT_EQ(rig_->Keyed(), true);

  keyer->Release(0);
  const KeyerNote released = NextNote(*keyer);
  EXPECT_EQ(released.kind, Kind::Released) << released.text;
  EXPECT_EQ(released.readback, PttReadback::NotKeyed);
  EXPECT_EQ(rig_->Keyed(), false);
}

TEST_F(KeyerTest, ADelayedReleaseHoldsUntilItsTimeAndAKeyCancelsIt) {
  auto keyer = StartKeyer(*rig_);
  ASSERT_TRUE(keyer);
  keyer->Key();
  ASSERT_EQ(NextNote(*keyer).kind, Kind::Keyed);

  const auto start = std::chrono::steady_clock::now();
  keyer->Release(1000);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(rig_->Keyed(), true) << "released before its delay";
  EXPECT_EQ(NextNote(*keyer, 3000).kind, Kind::Released);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
  EXPECT_EQ(rig_->Keyed(), false);

  keyer->Key();
  ASSERT_EQ(NextNote(*keyer).kind, Kind::Keyed);
  keyer->Release(1000);
  keyer->Key();  // the tone came back: no release
  EXPECT_TRUE(keyer->TakeNotes(1500).empty());
  EXPECT_EQ(rig_->Keyed(), true);
}

TEST_F(KeyerTest, ItsOwnTimeOutReleasesAKeyDownThatIsNeverEnded) {
  // The keyer's limit stands one second behind the one it is given.
  auto keyer = StartKeyer(*rig_, DeviceTime::Seconds(0.2));
  ASSERT_TRUE(keyer);
  keyer->Key();
  ASSERT_EQ(NextNote(*keyer).kind, Kind::Keyed);
  EXPECT_EQ(NextNote(*keyer, 3000).kind, Kind::TimedOut);
  EXPECT_EQ(rig_->Keyed(), false);
}

TEST_F(KeyerTest, ForceOffUnkeysARigKeyedBySomethingElse) {
  auto keyer = StartKeyer(*rig_);
  ASSERT_TRUE(keyer);
  ASSERT_TRUE(rig_->SetKeyed(true));
  keyer->ForceOff();
  const KeyerNote released = NextNote(*keyer);
  EXPECT_EQ(released.kind, Kind::Released);
  EXPECT_EQ(released.readback, PttReadback::NotKeyed);
  EXPECT_EQ(rig_->Keyed(), false);
}

TEST_F(KeyerTest, SignalsDoNotStopItAndTheClosedSocketUnkeys) {
  auto keyer = StartKeyer(*rig_);
  ASSERT_TRUE(keyer);
  keyer->Key();
  ASSERT_EQ(NextNote(*keyer).kind, Kind::Keyed);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) kill(keyer->Pid(), sig);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(keyer->TakeNotes(0).empty()) << "the keyer ended on a signal";
  EXPECT_EQ(rig_->Keyed(), true);
  keyer.reset();  // the program's end closes
  EXPECT_TRUE(rig_->WaitFor(false, 1000));
}

TEST_F(KeyerTest, AKilledKeyerIsReplacedByTheProgramsOwnUnkey) {
  auto keyer = StartKeyer(*rig_);
  ASSERT_TRUE(keyer);
  keyer->Key();
  ASSERT_EQ(NextNote(*keyer).kind, Kind::Keyed);
  ASSERT_EQ(kill(keyer->Pid(), SIGKILL), 0);
  waitpid(keyer->Pid(), nullptr, 0);
  // (rigctld may take a moment over the connection the kill has just cut.)
  std::optional<bool> keyed;
  for (int i = 0; i < 100 && !keyed; ++i) {
    keyed = rig_->Keyed();
    if (!keyed) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(keyed, true) << "nothing has unkeyed yet";
  const KeyerNote gone = NextNote(*keyer);
  EXPECT_EQ(gone.kind, Kind::Gone);
  EXPECT_EQ(gone.readback, PttReadback::NotKeyed);
  EXPECT_EQ(gone.text, "the keyer has ended; the program has unkeyed rigctld at " + rig_->PttSetting().substr(8));
  EXPECT_EQ(rig_->Keyed(), false);
  // Asked again, the program unkeys once more by itself. (rigctld may take
  // a moment over the connections that have just closed.)
  bool keyedAgain = false;
  for (int i = 0; i < 50 && !keyedAgain; ++i) {
    if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    keyedAgain = rig_->SetKeyed(true);
  }
  ASSERT_TRUE(keyedAgain);
  keyer->ForceOff();
  EXPECT_EQ(NextNote(*keyer, 0).kind, Kind::Gone);
  EXPECT_EQ(rig_->Keyed(), false);
  // With the rig gone too, it says it cannot.
  rig_.reset();
  keyer->ForceOff();
  const KeyerNote cannot = NextNote(*keyer, 0);
  EXPECT_EQ(cannot.readback, PttReadback::Unknown);
  EXPECT_TRUE(cannot.text.starts_with("the keyer has ended; cannot unkey rigctld at ")) << cannot.text;
}

TEST_F(KeyerTest, ARigThatDoesNotOpenIsOneLine) {
  RigSetup absent = SetupFor(*rig_);
  rig_.reset();  // nothing listens on the port now
  auto started = Keyer::Start(absent, DeviceTime::Seconds(60.0));
  ASSERT_TRUE(std::holds_alternative<Refusal>(started));
  const std::string& line = std::get<Refusal>(started).line;
  EXPECT_TRUE(line.starts_with("QUAVEL_PTT: cannot open rigctld at 127.0.0.1:")) << line;
  EXPECT_EQ(line.find('\n'), std::string::npos) << line;

  RigSetup unknown;
  unknown.model = 999999;
  unknown.what = "rig model 999999";
  auto none = Keyer::Start(unknown, DeviceTime::Seconds(60.0));
  ASSERT_TRUE(std::holds_alternative<Refusal>(none));
  EXPECT_EQ(std::get<Refusal>(none).line, "QUAVEL_PTT: Hamlib knows no rig model 999999");
}

}  // namespace
}  // namespace quavel
