// The window's title as the status line.
#include "platform/frontend/status_line.h"

#include <gtest/gtest.h>

namespace quavel {
namespace {

TEST(StatusLine, TheTitleSaysWhatRunsOrWhatJustHappened) {
  StatusFacts idle;
  idle.label = "W1AW";
  StatusFacts unnamed;
  unnamed.label = "QUAVEL";  // the label of an empty command line
  StatusFacts receiving = idle;  // no line sync heard yet
  receiving.engineMode = 15;
  StatusFacts heard = receiving;  // 37.5 % of Scottie 1's 256 lines of 428.22 ms
  heard.sinceFirstSync = DeviceTime(96 * 428'220'000LL);
  StatusFacts heardLong = heard;  // a slow clock: never "100 %" before the end
  heardLong.sinceFirstSync = DeviceTime(300 * 428'220'000LL);
  StatusFacts tuned = heard;  // the converter takes an offset out of the received audio
  tuned.tunedHz = 47.6;
  StatusFacts tunedDown = receiving;
  tunedDown.tunedHz = -150.2;
  StatusFacts tunedNothing = heard;  // rounds to 0: not shown
  tunedNothing.tunedHz = 0.4;
  StatusFacts faxHeard = idle;  // 20 % of the fax's 500 lines of 267.264 ms
  faxHeard.engineMode = 2;
  faxHeard.sinceFirstSync = DeviceTime(100 * 267'264'000LL);
  StatusFacts received = idle;
  received.receivedMode = 15;
  received.problem = "the sound card cannot be used";
  StatusFacts faxReceived = idle;
  faxReceived.receivedMode = 1;
  StatusFacts receivedThenSaved = received;
  receivedThenSaved.lastEvent = "saved pic.stv";
  StatusFacts ended = receiving;
  ended.inputEnded = true;
  ended.recordingLength = DeviceTime::Seconds(139.6);
  StatusFacts liveEnded = receiving;
  liveEnded.inputEnded = true;
  StatusFacts sending = idle;
  sending.engineMode = 3;
  sending.actionElapsed = DeviceTime::Seconds(51.5);
  StatusFacts sentLong = sending;  // a slow clock: never "100 %" before the end
  sentLong.actionElapsed = DeviceTime::Seconds(150);
  StatusFacts saved = idle;
  saved.lastEvent = "saved pic.stv";
  saved.problem = "the sound card cannot be used";
  StatusFacts problem = idle;
  problem.problem = "no interface: the sound card cannot be used";
  StatusFacts problemInAction = problem;
  problemInAction.engineMode = 20;
  StatusFacts note = sending;  // the keying's word stands beside what is sent
  note.note = "the rig did not answer";
  StatusFacts noteAlone = idle;  // and alone when nothing runs
  noteAlone.note = "the rig did not answer";

  const struct {
    const StatusFacts& facts;
    const char* title;
  } cases[] = {
      {idle, "QUAVEL - W1AW"},
      {unnamed, "QUAVEL"},
      {receiving, "QUAVEL - W1AW - waiting for Scottie 1"},
      {heard, "QUAVEL - W1AW - receiving Scottie 1 - 37 %"},
      {heardLong, "QUAVEL - W1AW - receiving Scottie 1 - 99 %"},
      {tuned, "QUAVEL - W1AW - receiving Scottie 1 - 37 % - tuned +48 Hz"},
      {tunedDown, "QUAVEL - W1AW - waiting for Scottie 1 - tuned -150 Hz"},
      {tunedNothing, "QUAVEL - W1AW - receiving Scottie 1 - 37 %"},
      {faxHeard, "QUAVEL - W1AW - receiving fax - 20 %"},
      {received, "QUAVEL - W1AW - received Scottie 1 - S saves it"},
      {faxReceived, "QUAVEL - W1AW - received fax - S saves it"},
      {receivedThenSaved, "QUAVEL - W1AW - saved pic.stv"},
      {ended, "QUAVEL - W1AW - recording ended at 2:19 - press q"},
      {liveEnded, "QUAVEL - W1AW - received audio ended - press q"},
      {sending, "QUAVEL - W1AW - sending fax 37 %"},
      {sentLong, "QUAVEL - W1AW - sending fax 99 %"},
      {saved, "QUAVEL - W1AW - saved pic.stv"},
      {problem, "QUAVEL - W1AW - no interface: the sound card cannot be used"},
      {problemInAction, "QUAVEL - W1AW - sending Robot 8 s black-and-white 0 %"},
      {note, "QUAVEL - W1AW - sending fax 37 % - the rig did not answer"},
      {noteAlone, "QUAVEL - W1AW - the rig did not answer"},
  };
  for (const auto& c : cases) EXPECT_EQ(WindowTitle(c.facts), c.title);
}

// Every engine action names its mode in the title as the window always has;
// a reception waits for its picture's first line sync (one that has none
// listens), the one-sample report receives at once.
TEST(StatusLine, EachActionIsNamedAsItHasAlwaysBeen) {
  const struct {
    std::uint8_t engineMode;
    const char* activity;
  } cases[] = {
      {1, "waiting for fax (live)"},
      {2, "waiting for fax"},
      {3, "sending fax 0 %"},
      {4, "drawing the fax picture"},
      {5, "waiting for fax (live, started by hand)"},
      {6, "waiting for fax (started by hand)"},
      {9, "receiving one sample"},
      {11, "waiting for Robot 8 s black-and-white"},
      {12, "waiting for Robot 36 s black-and-white"},
      {13, "waiting for Robot 36 s colour"},
      {14, "waiting for Robot 72 s colour"},
      {15, "waiting for Scottie 1"},
      {16, "waiting for Scottie 2"},
      {17, "listening for AVT 94 s"},
      {18, "waiting for Robot 36 s black-and-white (clock-timed)"},
      {20, "sending Robot 8 s black-and-white 0 %"},
      {21, "sending Robot 36 s black-and-white 0 %"},
  };
  for (const auto& c : cases) {
    StatusFacts facts;
    facts.engineMode = c.engineMode;
    EXPECT_EQ(WindowTitle(facts), std::string("QUAVEL - ") + c.activity) << int(c.engineMode);
  }
}

}  // namespace
}  // namespace quavel
