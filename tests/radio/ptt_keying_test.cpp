// The tone generator's keying over a recording keyer double: key-down at the
// first tone after silence, release after the tail once the audio has been
// played (at once for a file, after the live playback's lag), one key-down
// across a short pause, the time-out that silences the output and ends the
// device's waits, the rig's read-back reported, a rig that does not key
// stopping the transmission (at its key-down or when a late answer comes),
// the release at the end, a release never answered, a keyer gone, and a
// signal taken while keyed.
#include "platform/radio/ptt_keying.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <deque>

#include "platform/device/audio_backends.h"
#include "platform/radio/ptt_port.h"
#include "tests/support/fake_clock.h"

namespace quavel {
namespace {

constexpr std::uint8_t kOff = 0xFF;
constexpr DeviceTime kTail = DeviceTime::Microseconds(50'000);
constexpr DeviceTime kLimit = DeviceTime::Seconds(10.0);

DeviceTime Ms(std::int64_t ms) { return DeviceTime::Microseconds(ms * 1000); }

// Answers every release at once, as a rig that takes the command does;
// `silent` answers none.
struct FakeKeyer : KeyerLink {
  std::vector<std::string> sent;  // "K", "U 50", ...
  std::deque<KeyerNote> notes;
  bool silent = false;
  std::optional<KeyerNote> keyAnswer;  // the note each key-down is answered by
  void Key() override {
    sent.push_back("K");
    if (keyAnswer) notes.push_back(*keyAnswer);
  }
  void Release(std::int64_t afterMs) override {
    sent.push_back("U " + std::to_string(afterMs));
    Answer();
  }
  void ForceOff() override {
    sent.push_back("O");
    Answer();
  }
  void Answer() {
    if (!silent) notes.push_back(KeyerNote{KeyerNote::Kind::Released, PttReadback::NotKeyed, {}});
  }
  std::vector<KeyerNote> TakeNotes(int) override {
    std::vector<KeyerNote> out(notes.begin(), notes.end());
    notes.clear();
    return out;
  }
};

struct ToneLog : ToneSink {
  std::vector<std::pair<DeviceTime, std::uint8_t>>* tones;
  bool* finished;
  ToneLog(std::vector<std::pair<DeviceTime, std::uint8_t>>* t, bool* f) : tones(t), finished(f) {}
  void ToneAt(DeviceTime t, std::uint8_t code) override { tones->emplace_back(t, code); }
  void AdvanceTo(DeviceTime) override {}
  void Finish(DeviceTime) override { *finished = true; }
};

struct FakePlayback : LiveStream {
  std::optional<DeviceTime> playing;
  std::optional<DeviceTime> CaptureLimit() override { return std::nullopt; }
  std::optional<DeviceTime> PlaybackPosition() override { return playing; }
};

struct Rig {
  FakeKeyer keyer;
  test::FakeClock wall;
  std::vector<std::pair<DeviceTime, std::uint8_t>> tones;
  bool finished = false;
  std::vector<std::string> said;
  int stops = 0;  // the transmission stopped (the time-out, a rig that did not key)
  std::vector<int> signals;  // given to the hooks
  std::vector<bool> keyedStates;  // for the screen: keyed (true), released (false)
  std::unique_ptr<KeyingSink> sink;

  explicit Rig(LiveStream* playback = nullptr) {
    PttSettings settings;
    settings.tail = kTail;
    settings.limit = kLimit;
    KeyingHooks hooks{[this](const std::string& line) { said.push_back(line); }, [this] { ++stops; },
                      [this](int signal, bool) { signals.push_back(signal); },
                      [this](bool keyed) { keyedStates.push_back(keyed); }};
    sink = std::make_unique<KeyingSink>(std::make_unique<ToneLog>(&tones, &finished), keyer, settings, "the rig",
                                        playback, std::move(hooks), wall);
  }
  const std::vector<KeyingSpan>& Spans() const { return sink->Spans(); }
};

TEST(Keying, KeysAtTheFirstToneAndReleasesATailAfterTheLast) {
  Rig rig;
  rig.sink->ToneAt(Ms(5), kOff);  // silence on silence: nothing
  EXPECT_TRUE(rig.keyer.sent.empty());
  rig.sink->ToneAt(Ms(10), 0);  // the preparation's code 0 is a tone
  rig.sink->ToneAt(Ms(272), 149);
  rig.sink->ToneAt(Ms(900), 48);
  rig.sink->ToneAt(Ms(1000), kOff);
  EXPECT_EQ(rig.keyer.sent, (std::vector<std::string>{"K", "U 50"}));
  ASSERT_EQ(rig.Spans().size(), 1u);
  EXPECT_EQ(rig.Spans()[0].keyDown, Ms(10));
  EXPECT_FALSE(rig.Spans()[0].release.has_value()) << "released before the tail";

  rig.sink->AdvanceTo(Ms(1049));
  EXPECT_FALSE(rig.Spans()[0].release.has_value());
  rig.sink->AdvanceTo(Ms(1050));
  EXPECT_EQ(rig.Spans()[0].release, Ms(1050));
  EXPECT_EQ(rig.keyer.sent.back(), "U 0");
  // Every code still reaches the output as written.
  EXPECT_EQ(rig.tones.size(), 5u);
  EXPECT_EQ(rig.stops, 0);
}

TEST(Keying, APauseShorterThanTheTailKeepsOneKeyDown) {
  const struct {
    std::int64_t pauseMs;
    std::size_t keyDowns;
  } cases[] = {{0, 1}, {49, 1}, {50, 2}, {400, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pauseMs);
    Rig rig;
    rig.sink->ToneAt(Ms(100), 89);
    rig.sink->ToneAt(Ms(200), kOff);
    rig.sink->ToneAt(Ms(200 + c.pauseMs), 149);
    rig.sink->ToneAt(Ms(300 + c.pauseMs), kOff);
    rig.sink->Finish(Ms(1000 + c.pauseMs));
    ASSERT_EQ(rig.Spans().size(), c.keyDowns);
    if (c.keyDowns == 2) {
      EXPECT_EQ(rig.Spans()[0].release, Ms(250));
      EXPECT_EQ(rig.Spans()[1].keyDown, Ms(200 + c.pauseMs));
    }
    EXPECT_EQ(rig.Spans().back().release, Ms(350 + c.pauseMs));
  }
}

// The key-downs are counted in the device's time; the keyer, which may have
// released by the wall clock while the device's time stood still (a menu),
// is asked to key again.
TEST(Keying, ATonesReturnBeforeTheDevicesReleaseKeysTheKeyerAgain) {
  Rig rig;
  rig.sink->ToneAt(Ms(100), 149);
  rig.sink->ToneAt(Ms(200), kOff);
  rig.wall.now += 10 * kTail.Nanoseconds();
  rig.sink->ToneAt(Ms(201), 149);
  rig.sink->ToneAt(Ms(300), kOff);
  rig.sink->Finish(Ms(400));
  ASSERT_EQ(rig.Spans().size(), 1u);
  EXPECT_EQ(rig.Spans()[0].release, Ms(350));
  EXPECT_EQ(rig.keyer.sent, (std::vector<std::string>{"K", "U 50", "K", "U 50", "U 0"}));
}

TEST(Keying, ALivePlaybackReleasesAfterItHasPlayedTheLastTone) {
  FakePlayback playback;
  Rig rig(&playback);
  rig.sink->ToneAt(Ms(100), 149);
  playback.playing = Ms(1920);  // the queue holds 80 ms
  rig.sink->ToneAt(Ms(2000), kOff);
  EXPECT_EQ(rig.keyer.sent, (std::vector<std::string>{"K", "U 130"}));
  rig.sink->AdvanceTo(Ms(2129));
  EXPECT_FALSE(rig.Spans()[0].release.has_value());
  rig.sink->AdvanceTo(Ms(2130));
  EXPECT_EQ(rig.Spans()[0].release, Ms(2130));
}

TEST(Keying, TheTimeOutReleasesSilencesAndEndsTheTransmission) {
  Rig rig;
  rig.sink->ToneAt(Ms(1000), 149);
  rig.sink->ToneAt(Ms(10'999), 89);
  EXPECT_EQ(rig.stops, 0);
  rig.sink->ToneAt(Ms(11'003), 149);  // past the limit
  EXPECT_EQ(rig.stops, 1);
  ASSERT_EQ(rig.Spans().size(), 1u);
  EXPECT_TRUE(rig.Spans()[0].timedOut);
  EXPECT_EQ(rig.Spans()[0].release, Ms(11'000));
  EXPECT_EQ(rig.keyer.sent.back(), "U 0");
  ASSERT_EQ(rig.said.size(), 1u);
  EXPECT_EQ(rig.said[0], "QUAVEL_PTT: keyed for longer than 10 s (QUAVEL_PTT_LIMIT_S): released, the tone is stopped");

  // Silent from the time-out until the program writes FFh; no new key-down.
  rig.sink->ToneAt(Ms(11'010), 48);
  rig.sink->ToneAt(Ms(11'020), kOff);
  const std::vector<std::pair<DeviceTime, std::uint8_t>> tail(rig.tones.end() - 4, rig.tones.end());
  EXPECT_EQ(tail, (std::vector<std::pair<DeviceTime, std::uint8_t>>{
                      {Ms(11'000), kOff}, {Ms(11'003), kOff}, {Ms(11'010), kOff}, {Ms(11'020), kOff}}));
  EXPECT_EQ(rig.Spans().size(), 1u);
  // The next tone after FFh keys again.
  rig.sink->ToneAt(Ms(12'000), 149);
  EXPECT_EQ(rig.Spans().size(), 2u);
  EXPECT_EQ(rig.tones.back(), (std::pair<DeviceTime, std::uint8_t>{Ms(12'000), 149}));
}

TEST(Keying, TheKeyersNotesBecomeLines) {
  Rig rig;
  rig.keyer.notes = {{KeyerNote::Kind::Keyed, PttReadback::NotKeyed, ""},
                     {KeyerNote::Kind::Keyed, PttReadback::Keyed, ""},
                     {KeyerNote::Kind::Keyed, PttReadback::Unknown, ""},
                     {KeyerNote::Kind::Failed, PttReadback::Unknown, "cannot key the rig (IO error)"},
                     {KeyerNote::Kind::Released, PttReadback::Keyed, ""}};
  rig.sink->ToneAt(Ms(100), 149);
  EXPECT_EQ(rig.said, (std::vector<std::string>{"QUAVEL_PTT: the rig reports it is not keyed",
                                                "QUAVEL_PTT: cannot key the rig (IO error)",
                                                "QUAVEL_PTT: the rig reports it is still keyed after the release"}));
  // The keyer's own time-out is a time-out of the device's too.
  rig.keyer.notes = {{KeyerNote::Kind::TimedOut, PttReadback::Unknown, ""}};
  rig.sink->AdvanceTo(Ms(200));
  EXPECT_EQ(rig.stops, 1);
  EXPECT_TRUE(rig.Spans()[0].timedOut);
  EXPECT_EQ(rig.Spans()[0].release, Ms(200));
}

// A rig that does not key stops the transmission before its first tone
// reaches the output; one that keys, or cannot tell, does not.
TEST(Keying, ARigThatDoesNotKeyStopsTheTransmissionAtOnce) {
  const struct {
    const char* what;
    std::optional<KeyerNote> answer;
    bool stops;
  } cases[] = {
      {"command refused", KeyerNote{KeyerNote::Kind::Failed, PttReadback::Unknown, "cannot key the rig (IO error)"}, true},
      {"reads back not keyed", KeyerNote{KeyerNote::Kind::Keyed, PttReadback::NotKeyed, ""}, true},
      {"reads back keyed", KeyerNote{KeyerNote::Kind::Keyed, PttReadback::Keyed, ""}, false},
      {"cannot tell", KeyerNote{KeyerNote::Kind::Keyed, PttReadback::Unknown, ""}, false},
      {"no answer", std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    rig.keyer.keyAnswer = c.answer;
    rig.sink->ToneAt(Ms(100), 0);
    rig.sink->ToneAt(Ms(400), 149);
    EXPECT_EQ(rig.stops, c.stops ? 1 : 0);
    ASSERT_EQ(rig.Spans().size(), 1u);
    const std::uint8_t heard = c.stops ? kOff : 149;
    EXPECT_EQ(rig.tones, (std::vector<std::pair<DeviceTime, std::uint8_t>>{{Ms(100), c.stops ? kOff : 0}, {Ms(400), heard}}));
    EXPECT_EQ(rig.Spans()[0].release.has_value(), c.stops);
    if (!c.stops) continue;
    EXPECT_EQ(rig.Spans()[0].release, Ms(100));
    EXPECT_FALSE(rig.Spans()[0].timedOut);
    EXPECT_EQ(rig.keyer.sent, (std::vector<std::string>{"K", "U 0"}));
    // The next transmission, after FFh, tries again.
    rig.keyer.keyAnswer = KeyerNote{KeyerNote::Kind::Keyed, PttReadback::Keyed, ""};
    rig.sink->ToneAt(Ms(500), kOff);
    rig.sink->ToneAt(Ms(600), 149);
    EXPECT_EQ(rig.Spans().size(), 2u);
    EXPECT_EQ(rig.tones.back(), (std::pair<DeviceTime, std::uint8_t>{Ms(600), 149}));
    EXPECT_EQ(rig.stops, 1);
  }
}

// The screen is told the rig is keyed once it answers so (or cannot tell),
// and released once it answers the release; a rig that is not keyed says so
// in a line instead.
TEST(Keying, TheScreenHearsKeyedAndReleasedFromTheRigsAnswers) {
  const struct {
    PttReadback readback;
    bool keyedShown;
  } cases[] = {{PttReadback::Keyed, true}, {PttReadback::Unknown, true}, {PttReadback::NotKeyed, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.readback));
    Rig rig;
    rig.keyer.keyAnswer = KeyerNote{KeyerNote::Kind::Keyed, c.readback, ""};
    rig.sink->ToneAt(Ms(100), 149);
    rig.sink->ToneAt(Ms(200), kOff);
    rig.sink->Finish(Ms(1000));
    ASSERT_FALSE(rig.keyedStates.empty());
    EXPECT_EQ(rig.keyedStates.front(), c.keyedShown);
    EXPECT_FALSE(rig.keyedStates.back()) << "the release was not told";
    EXPECT_EQ(std::count(rig.keyedStates.begin(), rig.keyedStates.end(), true), c.keyedShown ? 1 : 0);
  }
}

// An answer that comes after the key-down's wait stops the transmission
// when it arrives; one about an earlier key-down does not.
TEST(Keying, ALateNotKeyedStopsWhereItArrives) {
  Rig rig;
  rig.keyer.notes = {{KeyerNote::Kind::Keyed, PttReadback::NotKeyed, ""}};  // from before
  rig.sink->AdvanceTo(Ms(50));
  rig.sink->ToneAt(Ms(100), 149);
  EXPECT_EQ(rig.stops, 0);
  rig.keyer.notes = {{KeyerNote::Kind::Keyed, PttReadback::NotKeyed, ""}};
  rig.sink->AdvanceTo(Ms(300));
  EXPECT_EQ(rig.stops, 1);
  EXPECT_EQ(rig.Spans()[0].release, Ms(300));
  EXPECT_EQ(rig.tones.back(), (std::pair<DeviceTime, std::uint8_t>{Ms(300), kOff}));
  rig.sink->ToneAt(Ms(310), 48);
  EXPECT_EQ(rig.tones.back(), (std::pair<DeviceTime, std::uint8_t>{Ms(310), kOff})) << "a tone after the stop";
}

TEST(Keying, TheEndReleasesAtOnceOrAfterThePendingTail) {
  {
    Rig sounding;
    sounding.sink->ToneAt(Ms(100), 149);
    sounding.sink->Finish(Ms(700));
    EXPECT_TRUE(sounding.finished);
    EXPECT_EQ(sounding.Spans()[0].release, Ms(700));
    EXPECT_EQ(sounding.wall.slept, 0);
    EXPECT_EQ(sounding.keyer.sent.back(), "U 0");
  }
  {
    Rig pending;
    pending.sink->ToneAt(Ms(100), 149);
    pending.wall.now = 1'000'000'000;
    pending.sink->ToneAt(Ms(700), kOff);
    pending.wall.now += 20'000'000;
    pending.sink->Finish(Ms(710));
    EXPECT_EQ(pending.wall.slept, 30'000'000) << "the rest of the tail in wall time";
    EXPECT_EQ(pending.Spans()[0].release, Ms(750));
  }
  {
    Rig never;
    never.sink->Finish(Ms(700));
    EXPECT_TRUE(never.Spans().empty());
    EXPECT_TRUE(never.keyer.sent.empty());
  }
}

TEST(Keying, AReleaseNeverAnsweredIsCannotUnkeyAskedAgainAndAFailedRun) {
  for (const bool silent : {false, true}) {
    SCOPED_TRACE(silent ? "a keyer that never answers" : "a keyer that answers");
    Rig rig;
    rig.keyer.silent = silent;
    rig.sink->ToneAt(Ms(100), 149);
    rig.sink->ToneAt(Ms(700), kOff);
    rig.sink->AdvanceTo(Ms(760));  // the device's release
    EXPECT_TRUE(rig.said.empty()) << "reported before its answer was due";
    rig.wall.now += 1'100'000'000;
    rig.sink->AdvanceTo(Ms(800));
    rig.sink->Finish(Ms(900));
    const auto asked = std::count(rig.keyer.sent.begin(), rig.keyer.sent.end(), "O");
    if (silent) {
      EXPECT_EQ(rig.said, (std::vector<std::string>{"QUAVEL_PTT: cannot unkey the rig (no answer)"}));
      EXPECT_EQ(asked, 3) << "once when due, then twice more at the end";
    } else {
      EXPECT_TRUE(rig.said.empty());
      EXPECT_EQ(asked, 0);
    }
    EXPECT_EQ(rig.sink->Failed(), silent);
  }
}

TEST(Keying, AReleaseTheKeyerMadeFirstByItsWallClockIsNotAskedToBeAnsweredTwice) {
  Rig rig;
  rig.sink->ToneAt(Ms(100), 149);
  rig.sink->ToneAt(Ms(700), kOff);  // "U 50", answered by the keyer's wall clock
  rig.sink->AdvanceTo(Ms(720));
  rig.keyer.silent = true;          // the keyer is not keyed now: "U 0" gets no answer
  rig.sink->AdvanceTo(Ms(760));     // the device's release
  rig.wall.now += 1'100'000'000;
  rig.sink->AdvanceTo(Ms(800));
  rig.sink->Finish(Ms(900));
  EXPECT_EQ(rig.keyer.sent, (std::vector<std::string>{"K", "U 50", "U 0"}));
  EXPECT_TRUE(rig.said.empty());
  EXPECT_FALSE(rig.sink->Failed());
}

TEST(Keying, TheTimeOutSaysReleasedOnlyOnceTheRigHasAnswered) {
  Rig rig;
  rig.keyer.silent = true;
  rig.sink->ToneAt(Ms(1000), 149);
  rig.sink->ToneAt(Ms(11'003), 149);
  EXPECT_EQ(rig.said, (std::vector<std::string>{
                          "QUAVEL_PTT: cannot unkey the rig (no answer)",
                          "QUAVEL_PTT: keyed for longer than 10 s (QUAVEL_PTT_LIMIT_S): the tone is stopped"}));
  EXPECT_EQ(rig.stops, 1);
}

TEST(Keying, AGoneKeyerIsItsLineAndAFailedRun) {
  const struct {
    const char* what;
    PttReadback readback;  // of the program's own unkey
    long askedAtTheEnd;
  } cases[] = {
      {"the program unkeyed the rig", PttReadback::NotKeyed, 0},
      {"the program could not unkey it", PttReadback::Unknown, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig;
    rig.sink->ToneAt(Ms(100), 149);
    rig.keyer.silent = true;  // nothing answers now
    rig.keyer.notes = {{KeyerNote::Kind::Gone, c.readback, "the keyer has ended; ..."}};
    rig.sink->AdvanceTo(Ms(200));
    EXPECT_EQ(rig.said, (std::vector<std::string>{"QUAVEL_PTT: the keyer has ended; ..."}));
    EXPECT_TRUE(rig.sink->Failed());
    rig.sink->ToneAt(Ms(300), kOff);
    rig.sink->Finish(Ms(1000));
    EXPECT_EQ(rig.said.size(), 1u) << "the gone keyer's line says it all";
    EXPECT_EQ(std::count(rig.keyer.sent.begin(), rig.keyer.sent.end(), "O"), c.askedAtTheEnd);
  }
}

TEST(Keying, ASignalWhileKeyedEndsTheKeyDownAndIsHandedOnOnceTheRigIsUnkeyed) {
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    Rig rig;
    rig.sink->ToneAt(Ms(100), 149);
    ASSERT_EQ(::raise(sig), 0);  // taken while keyed: the test goes on
    rig.sink->ToneAt(Ms(150), 89);
    EXPECT_EQ(rig.signals, std::vector<int>{sig});
    ASSERT_EQ(rig.Spans().size(), 1u);
    EXPECT_EQ(rig.Spans()[0].release, Ms(150));
    EXPECT_FALSE(rig.Spans()[0].timedOut);
    EXPECT_EQ(rig.keyer.sent, (std::vector<std::string>{"K", "U 0"}));
    EXPECT_EQ(rig.tones.back(), (std::pair<DeviceTime, std::uint8_t>{Ms(150), kOff})) << "not silenced";
    struct sigaction now {};
    ::sigaction(sig, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_DFL) << "the handler in place before the key-down is not back";
  }
  // A signal the program ignores stays ignored while keyed.
  Rig rig;
  ::signal(SIGHUP, SIG_IGN);
  rig.sink->ToneAt(Ms(100), 149);
  ::raise(SIGHUP);
  rig.sink->ToneAt(Ms(150), 89);
  EXPECT_TRUE(rig.signals.empty());
  EXPECT_FALSE(rig.Spans()[0].release.has_value());
  ::signal(SIGHUP, SIG_DFL);
}

TEST(Keying, TheDevicesWaitsEndUntilTheProgramWritesNoTone) {
  InterfaceDevice device(MakeSilence(), MakeNoOutput());
  device.Write(0, 149);
  device.StopUntilSilence();
  EXPECT_FALSE(device.PollUntil(1, 0x08, 0x08).has_value());
  EXPECT_FALSE(device.PollUntil(1, 0x08, 0x00).has_value());
  device.Write(0, 48);
  EXPECT_FALSE(device.PollUntil(1, 0x08, 0x00).has_value()) << "a tone does not end the hold";
  device.Write(0, kOff);
  EXPECT_TRUE(device.PollUntil(1, 0x08, 0x08).has_value());
  EXPECT_TRUE(device.PollUntil(1, 0x08, 0x00).has_value());
}

// The real interface: every access passes through, data writes key by the
// wall clock, and a time-out silences the real tone generator and ends the
// waits until the program writes FFh.
struct RecordingPort : PortDevice {
  std::vector<std::pair<int, PortValue>> writes;
  int polls = 0;
  PortValue Read(int) override { return 0x08; }
  void Write(int offset, PortValue value) override { writes.emplace_back(offset, value); }
  std::optional<PortValue> PollUntil(int, PortValue, PortValue want) override {
    ++polls;
    return want;
  }
};

TEST(Keying, TheRealInterfacesDataWritesKeyByTheWallClock) {
  RecordingPort real;
  FakeKeyer keyer;
  test::FakeClock wall;
  wall.now = 5'000'000'000;
  PttSettings settings;
  settings.tail = kTail;
  settings.limit = kLimit;
  int timeouts = 0;
  KeyedPort port(real, keyer, settings, "the rig", KeyingHooks{{}, [&] { ++timeouts; }, {}, {}}, wall);

  port.Write(2, 0x0D);
  port.Write(0, 0);
  wall.now += 300'000'000;
  port.Write(0, 149);
  EXPECT_EQ(port.PollUntil(1, 0x08, 0x08), PortValue{0x08});
  port.Write(0, kOff);
  EXPECT_EQ(real.writes, (std::vector<std::pair<int, PortValue>>{{2, 0x0D}, {0, 0}, {0, 149}, {0, kOff}}));
  EXPECT_EQ(keyer.sent, (std::vector<std::string>{"K", "U 50"}));
  ASSERT_EQ(port.Spans().size(), 1u);
  EXPECT_EQ(port.Spans()[0].keyDown, Ms(0));
  wall.now += 60'000'000;
  EXPECT_EQ(port.Read(1), PortValue{0x08});
  EXPECT_EQ(port.Spans()[0].release, Ms(350));

  // A tone held past the limit.
  port.Write(0, 89);
  wall.now += kLimit.Nanoseconds() + 1'000'000;
  EXPECT_FALSE(port.PollUntil(1, 0x08, 0x00).has_value());
  EXPECT_EQ(timeouts, 1);
  EXPECT_EQ(real.writes.back(), (std::pair<int, PortValue>{0, kOff})) << "the real tone was not stopped";
  const int polls = real.polls;
  port.Write(0, 48);  // still silenced
  EXPECT_EQ(real.writes.back(), (std::pair<int, PortValue>{0, kOff}));
  EXPECT_FALSE(port.PollUntil(1, 0x08, 0x08).has_value());
  EXPECT_EQ(real.polls, polls) << "a wait went on after the time-out";
  port.Write(0, kOff);
  EXPECT_TRUE(port.PollUntil(1, 0x08, 0x08).has_value());
  port.Finish();
  EXPECT_EQ(port.Spans().size(), 2u);
  EXPECT_TRUE(port.Spans()[1].timedOut);
}

// On the real interface a rig that does not key leaves the tone generator
// silent (FFh in the data register) and ends the waits until FFh.
TEST(Keying, OnTheRealInterfaceARigThatDoesNotKeyWritesFFhAndEndsTheWaits) {
  RecordingPort real;
  FakeKeyer keyer;
  keyer.keyAnswer = KeyerNote{KeyerNote::Kind::Failed, PttReadback::Unknown, "cannot key the rig (IO error)"};
  test::FakeClock wall;
  PttSettings settings;
  int stops = 0;
  KeyedPort port(real, keyer, settings, "the rig", KeyingHooks{{}, [&] { ++stops; }, {}, {}}, wall);
  port.Write(0, 149);
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(real.writes, (std::vector<std::pair<int, PortValue>>{{0, kOff}}));
  EXPECT_FALSE(port.PollUntil(1, 0x08, 0x08).has_value());
  EXPECT_EQ(real.polls, 0) << "a wait went on after the stop";
  port.Write(0, kOff);
  EXPECT_TRUE(port.PollUntil(1, 0x08, 0x08).has_value());
}

}  // namespace
}  // namespace quavel
