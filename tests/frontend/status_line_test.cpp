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
  StatusFacts receiving = idle;
  receiving.engineMode = 15;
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
  StatusFacts note = sending;  // the keying's word goes before all else
  note.note = "the rig did not answer";

  const struct {
    const StatusFacts& facts;
    const char* title;
  } cases[] = {
      {idle, "QUAVEL - W1AW"},
      {unnamed, "QUAVEL"},
      {receiving, "QUAVEL - W1AW - receiving Scottie 1"},
      {ended, "QUAVEL - W1AW - recording ended at 2:19 - press q"},
      {liveEnded, "QUAVEL - W1AW - received audio ended - press q"},
      {sending, "QUAVEL - W1AW - sending fax 37 %"},
      {sentLong, "QUAVEL - W1AW - sending fax 99 %"},
      {saved, "QUAVEL - W1AW - saved pic.stv"},
      {problem, "QUAVEL - W1AW - no interface: the sound card cannot be used"},
      {problemInAction, "QUAVEL - W1AW - sending Robot 8 s black-and-white 0 %"},
      {note, "QUAVEL - W1AW - the rig did not answer"},
  };
  for (const auto& c : cases) EXPECT_EQ(WindowTitle(c.facts), c.title);
}

// Every engine action names its mode in the title as the window always has.
TEST(StatusLine, EachActionIsNamedAsItHasAlwaysBeen) {
  const struct {
    std::uint8_t engineMode;
    const char* activity;
  } cases[] = {
      {1, "receiving fax (live)"},
      {2, "receiving fax"},
      {3, "sending fax 0 %"},
      {4, "drawing the fax picture"},
      {5, "receiving fax (live, started by hand)"},
      {6, "receiving fax (started by hand)"},
      {9, "receiving one sample"},
      {11, "receiving Robot 8 s black-and-white"},
      {12, "receiving Robot 36 s black-and-white"},
      {13, "receiving Robot 36 s colour"},
      {14, "receiving Robot 72 s colour"},
      {15, "receiving Scottie 1"},
      {16, "receiving Scottie 2"},
      {17, "receiving AVT 94 s"},
      {18, "receiving Robot 36 s black-and-white (clock-timed)"},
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
