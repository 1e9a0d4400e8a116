// Delivery of a key script: keys only at key waits outside engine actions,
// none lost to CallEngine's discards, {q} timing and dropping, the automatic
// q of receptions, and the end of the script.
#include "platform/frontend/script_keyboard.h"

#include <gtest/gtest.h>

#include "platform/program_end.h"

namespace quavel {
namespace {

// Records the directives; the recording ends when the test says so.
class FakeWorld : public ScriptWorld {
 public:
  bool InputEnded() override { return inputEnded; }
  void Wait(double seconds) override { log.push_back("wait " + std::to_string(seconds)); }
  void Shot(const std::string& name) override { log.push_back("shot " + name); }
  void ScreenDump(const std::string& name) override { log.push_back("screen " + name); }
  bool inputEnded = false;
  std::vector<std::string> log;
};

std::vector<ScriptItem> Script(std::string_view text) {
  auto parsed = ParseKeyScript(text);
  EXPECT_TRUE(std::holds_alternative<std::vector<ScriptItem>>(parsed));
  return std::get<std::vector<ScriptItem>>(parsed);
}

std::string Text(char32_t c) { return std::string(1, static_cast<char>(c)); }

// The program's side: a menu that waits for a key, and CallEngine around an
// engine that polls for its quit key. Everything that reaches it is logged
// into the world's log, so the order of keys and dumps can be checked.
struct Program {
  ScriptKeyboard& keyboard;
  FakeWorld& world;

  // Polls until a key comes (at most `limit` polls); logs "key X".
  void MenuKey(int limit = 1000) {
    for (int i = 0; i < limit; ++i) {
      if (keyboard.KeyWaiting()) {
        world.log.push_back("key " + Text(keyboard.TakeKey().character));
        return;
      }
    }
    ADD_FAILURE() << "no key came";
  }

  struct Outcome {
    int quitAtPoll = 0;     // the engine poll (from 1) that took "q"; 0: none
    int keysSwallowed = 0;  // other keys the engine or the discards took
  };

  // CallEngine: five discard reads, the engine's polls, discards until
  // nothing is left. `endInputAt`: engine poll at which the recording ends.
  // `ignoreQuits`: the first quits are taken without stopping.
  Outcome Engine(EngineActionKind kind, int enginePolls, int endInputAt = 0, int ignoreQuits = 0) {
    Outcome outcome;
    keyboard.EngineActionBegins(kind);
    for (int i = 0; i < kDiscardPolls; ++i)
      if (keyboard.KeyWaiting()) {
        keyboard.TakeKey();
        ++outcome.keysSwallowed;
      }
    for (int poll = 1; poll <= enginePolls; ++poll) {
      if (poll == endInputAt) world.inputEnded = true;
      if (!keyboard.KeyWaiting()) continue;
      if (keyboard.TakeKey().character != U'q') {
        ++outcome.keysSwallowed;
        continue;
      }
      if (ignoreQuits-- > 0) continue;
      outcome.quitAtPoll = poll;
      break;
    }
    while (keyboard.KeyWaiting()) {
      keyboard.TakeKey();
      ++outcome.keysSwallowed;
    }
    keyboard.EngineActionEnds();
    return outcome;
  }
};

struct Fixture {
  explicit Fixture(std::string_view script, ScriptRules rules = {}) : keyboard(Script(script), world, rules) {}
  FakeWorld world;
  ScriptKeyboard keyboard;
  Program program{keyboard, world};
};

TEST(ScriptKeyboard, KeysComeOnlyAfterARunOfEmptyPolls) {
  Fixture f("ab");
  for (char32_t expected : {U'a', U'b'}) {
    for (int i = 0; i < kEmptyPollsBeforeKey; ++i) EXPECT_FALSE(f.keyboard.KeyWaiting()) << "poll " << i;
    ASSERT_TRUE(f.keyboard.KeyWaiting());
    EXPECT_TRUE(f.keyboard.KeyWaiting());  // stays waiting until taken
    EXPECT_EQ(f.keyboard.TakeKey(), Key{expected});
    EXPECT_EQ(f.keyboard.TakeKey(), Key{});  // taken once only
  }
  EXPECT_GT(kEmptyPollsBeforeKey, kDiscardPolls);
}

TEST(ScriptKeyboard, DirectivesRunAtTheKeyWaitBeforeTheNextKey) {
  Fixture f("{screen m.txt} a {shot x.png}{wait 2.5} b");
  for (int i = 0; i < kEmptyPollsBeforeKey; ++i) f.keyboard.KeyWaiting();
  EXPECT_TRUE(f.world.log.empty()) << "a dump before the program waits";
  f.program.MenuKey();
  f.program.MenuKey();
  EXPECT_EQ(f.world.log,
            (std::vector<std::string>{"screen m.txt", "key a", "shot x.png", "wait " + std::to_string(2.5), "key b"}));
}

TEST(ScriptKeyboard, AfterAWaitTheProgramPollsAgainBeforeTheNextDirective) {
  Fixture f("{wait 1}{screen s.txt} a");
  for (int i = 0; i <= kEmptyPollsBeforeKey; ++i) EXPECT_FALSE(f.keyboard.KeyWaiting());
  EXPECT_EQ(f.world.log, (std::vector<std::string>{"wait " + std::to_string(1.0)}));
  for (int i = 0; i < kEmptyPollsBeforeKey; ++i) EXPECT_FALSE(f.keyboard.KeyWaiting());
  EXPECT_EQ(f.world.log.size(), 1u);
  EXPECT_TRUE(f.keyboard.KeyWaiting());
  EXPECT_EQ(f.world.log, (std::vector<std::string>{"wait " + std::to_string(1.0), "screen s.txt"}));
  EXPECT_EQ(f.keyboard.TakeKey(), Key{U'a'});
}

// No script key is lost to the discards around an engine action, and the
// engine itself gets none of them.
TEST(ScriptKeyboard, NoKeyReachesOrIsLostToAnEngineAction) {
  for (EngineActionKind kind :
       {EngineActionKind::Reception, EngineActionKind::Transmission, EngineActionKind::Redraw}) {
    Fixture f("1 2 3 4");
    f.program.MenuKey();
    const auto outcome = f.program.Engine(kind, 200);  // the recording never ends
    EXPECT_EQ(outcome.keysSwallowed, 0);
    EXPECT_EQ(outcome.quitAtPoll, 0);
    f.program.MenuKey();
    f.program.Engine(kind, 3);
    f.program.MenuKey();
    f.program.MenuKey();
    EXPECT_EQ(f.world.log, (std::vector<std::string>{"key 1", "key 2", "key 3", "key 4"}));
  }
}

TEST(ScriptKeyboard, AKeyOfferedButNotTakenWaitsForTheNextKeyWait) {
  Fixture f("a b");
  while (!f.keyboard.KeyWaiting()) {}
  f.program.Engine(EngineActionKind::Transmission, 20);  // begins with "a" offered, untaken
  f.program.MenuKey();
  f.program.MenuKey();
  EXPECT_EQ(f.world.log, (std::vector<std::string>{"key a", "key b"}));
}

TEST(ScriptKeyboard, QuitTiming) {
  const struct {
    const char* name;
    const char* script;
    EngineActionKind kind;
    bool inputEndedBefore;
    int endInputAt;
    int expectedQuitAt;  // engine poll; 0: no q
  } cases[] = {
      // With no recording the {q} comes at the engine's first poll; the five
      // discards before the engine do not eat it.
      {"no recording", "1 {q}", EngineActionKind::Transmission, true, 0, 1},
      {"recording ends at poll 40", "1 {q}", EngineActionKind::Transmission, false, 40, 40},
      {"recording never ends", "1 {q}", EngineActionKind::Transmission, false, 0, 0},
      {"redraw with {q}", "1 {q}", EngineActionKind::Redraw, true, 0, 1},
      // Without {q}: the automatic q goes to receptions only.
      {"automatic, reception", "1", EngineActionKind::Reception, false, 25, 25},
      {"automatic, no recording", "1", EngineActionKind::Reception, true, 0, 1},
      {"no automatic q for a transmission", "1", EngineActionKind::Transmission, true, 0, 0},
      {"no automatic q for a redraw", "1", EngineActionKind::Redraw, true, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f(c.script);
    f.world.inputEnded = c.inputEndedBefore;
    f.program.MenuKey();
    EXPECT_EQ(f.program.Engine(c.kind, 300, c.endInputAt).quitAtPoll, c.expectedQuitAt);
  }
}

TEST(ScriptKeyboard, AQuitIsDroppedWhenItsActionEndsFirst) {
  Fixture f("1 {q} 2");
  f.program.MenuKey();
  EXPECT_EQ(f.program.Engine(EngineActionKind::Transmission, 50).quitAtPoll, 0);  // ends by itself
  f.world.inputEnded = true;
  f.program.MenuKey();
  EXPECT_EQ(f.program.Engine(EngineActionKind::Transmission, 50).quitAtPoll, 0) << "the dropped {q} came back";
  EXPECT_EQ(f.world.log, (std::vector<std::string>{"key 1", "key 2"}));
}

TEST(ScriptKeyboard, AQuitMetAtAKeyWaitBelongsToTheNextAction) {
  Fixture f("1 {shot a.png} {q} 2");
  f.world.inputEnded = true;
  f.program.MenuKey();
  // The first action starts before the shot: the {q} is not yet its own.
  EXPECT_EQ(f.program.Engine(EngineActionKind::Transmission, 50).quitAtPoll, 0);
  f.program.MenuKey();
  EXPECT_EQ(f.program.Engine(EngineActionKind::Transmission, 50).quitAtPoll, 1);
  EXPECT_EQ(f.world.log, (std::vector<std::string>{"key 1", "shot a.png", "key 2"}));
}

TEST(ScriptKeyboard, OneQuitPerQuitDirective) {
  Fixture f("1 {q}");
  f.world.inputEnded = true;
  f.program.MenuKey();
  // An engine that ignores its first q gets no second one from a {q}.
  EXPECT_EQ(f.program.Engine(EngineActionKind::Transmission, 300, 0, 1).quitAtPoll, 0);
}

TEST(ScriptKeyboard, AutomaticQuitComesAgainSoAReceptionNeverHangs) {
  Fixture f("1");
  f.world.inputEnded = true;
  f.program.MenuKey();
  const auto outcome = f.program.Engine(EngineActionKind::Reception, 300, 0, 1);
  EXPECT_GT(outcome.quitAtPoll, 1);
}

TEST(ScriptKeyboard, WindowRulesGiveNoAutomaticQuit) {
  Fixture f("1 2", ScriptRules{false, false});
  f.world.inputEnded = true;
  f.program.MenuKey();
  EXPECT_EQ(f.program.Engine(EngineActionKind::Reception, 300).quitAtPoll, 0);
}

TEST(ScriptKeyboard, WaitsHappenOnlyOutsideEngineActions) {
  Fixture f("1 {wait 3} 2");
  f.program.MenuKey();
  f.program.Engine(EngineActionKind::Reception, 100);
  EXPECT_EQ(f.world.log, (std::vector<std::string>{"key 1"}));
  f.program.MenuKey();
  EXPECT_EQ(f.world.log, (std::vector<std::string>{"key 1", "wait " + std::to_string(3.0), "key 2"}));
}

TEST(ScriptKeyboard, TheEndOfTheScriptEndsTheProgramAtAKeyWait) {
  Fixture f("1 {screen last.txt}");
  f.program.MenuKey();
  // Inside an engine action an ended script only means no keys.
  f.program.Engine(EngineActionKind::Transmission, 100);
  int polls = 0;
  try {
    for (;; ++polls) f.keyboard.KeyWaiting();
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.status, 3);
    EXPECT_EQ(end.message, "key script ended");
  }
  EXPECT_EQ(polls, kEmptyPollsBeforeKey);
  EXPECT_EQ(f.world.log, (std::vector<std::string>{"key 1", "screen last.txt"}));
}

TEST(ScriptKeyboard, AWindowTakesOverWhenTheScriptEnds) {
  Fixture f("1 {q}", ScriptRules{false, false});
  f.program.MenuKey();
  EXPECT_FALSE(f.keyboard.Exhausted());  // the {q} is still to come
  f.keyboard.EngineActionBegins(EngineActionKind::Transmission);
  EXPECT_FALSE(f.keyboard.Exhausted());  // owed to this action
  f.keyboard.EngineActionEnds();
  EXPECT_TRUE(f.keyboard.Exhausted());
  for (int i = 0; i < 50; ++i) EXPECT_FALSE(f.keyboard.KeyWaiting());
  EXPECT_TRUE(f.keyboard.Ended());
}

}  // namespace
}  // namespace quavel

namespace quavel {
namespace {

// A script read as a stream: its lines are asked for only when the ones
// before are used up, each at a key wait, and the end comes with the stream's.
TEST(ScriptKeyboardStream, LinesAreTakenOnlyWhenTheKeysBeforeThemAreUsed) {
  FakeWorld world;
  ScriptKeyboard keyboard({}, world, ScriptRules{});
  std::vector<std::string> lines{"a {screen one.txt}", "", "b c"};
  std::size_t asked = 0;
  keyboard.StreamFrom([&](std::vector<ScriptItem>& items) {
    while (asked < lines.size()) {
      const auto more = Script(lines[asked++]);
      items.insert(items.end(), more.begin(), more.end());
      if (!more.empty()) return true;
    }
    return false;
  });
  Program program{keyboard, world};
  EXPECT_EQ(asked, 0u) << "read before the program waited for a key";
  program.MenuKey();
  EXPECT_EQ(asked, 1u);
  program.MenuKey();  // the dump, then the next line's first key
  EXPECT_EQ(asked, 3u);
  program.MenuKey();
  EXPECT_EQ(world.log, (std::vector<std::string>{"key a", "screen one.txt", "key b", "key c"}));
  try {
    for (int i = 0; i < 100; ++i) keyboard.KeyWaiting();
    ADD_FAILURE() << "the stream's end did not end the script";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.status, 3);
  }
}

}  // namespace
}  // namespace quavel
