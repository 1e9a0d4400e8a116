// Delivery of a key script to the program, as an operator would type it.
//
// Outside engine actions a script item is carried out only when the program
// waits for a key: after kEmptyPollsBeforeKey polls in a row that found
// nothing. Directives ({shot}, {screen}, {wait}) then run in script order up
// to the next key, which is offered. So a dump shows the screen the operator
// would see, and no key is eaten by the five discard polls of CallEngine.
// A {wait} ends the run: what follows it waits for a new run of empty polls,
// so the program has shown the time that passed.
//
// Inside an engine action (between EngineActionBegins and EngineActionEnds)
// only a "q" is ever offered: the action's {q} (the {q} standing next in the
// script when it begins, or met at a key wait before it) once the received
// recording has ended; with automaticQuit, a reception gets one as well when
// the recording has ended. A q is never offered during the first
// kDiscardPolls polls of an action, which are CallEngine's discards. A {q}
// still owed when its action ends is dropped.
//
// When the program waits for a key and the script has ended, the keyboard
// either ends the program (ProgramEnd{3, "key script ended"}) or reports
// Ended() and offers nothing, so a window front end can take over.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/frontend/key_script.h"
#include "platform/keyboard.h"
#include "platform/services.h"

namespace quavel {

// Empty polls in a row after which the program counts as waiting for a key.
inline constexpr int kEmptyPollsBeforeKey = 10;
// The keyboard reads CallEngine makes before it runs the engine.
inline constexpr int kDiscardPolls = 5;

// What script directives act on.
class ScriptWorld {
 public:
  virtual ~ScriptWorld() = default;
  // True once the received recording has been used up (or there is none).
  virtual bool InputEnded() = 0;
  // {wait S}: S seconds pass for the device and the time of day.
  virtual void Wait(double seconds) = 0;
  // {shot NAME}, {screen NAME}: write the current screen to a file.
  virtual void Shot(const std::string& name) = 0;
  virtual void ScreenDump(const std::string& name) = 0;
  // A reception is offered its automatic q (once per action).
  virtual void AutomaticQuit() {}
};

struct ScriptRules {
  bool endProgramAtScriptEnd = true;  // headless; false: hand over (window)
  bool automaticQuit = true;          // headless: receptions get a q at input end
};

class ScriptKeyboard : public Keyboard, public Host {
 public:
  ScriptKeyboard(std::vector<ScriptItem> items, ScriptWorld& world, ScriptRules rules);

  // Appends the script's next items, waiting for them; false once there are
  // none to come. Used up items are dropped before it is asked.
  using MoreItems = std::function<bool(std::vector<ScriptItem>&)>;
  // Takes further items from `more` whenever the ones given are used up
  // at a key wait (a script read as a stream).
  void StreamFrom(MoreItems more) { more_ = std::move(more); }

  bool KeyWaiting() override;
  Key TakeKey() override;
  void EngineActionBegins(EngineActionKind kind) override;
  void EngineActionEnds() override;

  // True once the script is used up and the program has waited for a key.
  bool Ended() const { return ended_; }
  // True when nothing of the script is left to deliver: no item, no
  // offered key, no {q} owed (the keyboard may take over at once).
  bool Exhausted() const {
    return next_ >= items_.size() && !offered_ && !quitArmed_ && !(action_ && action_->quitOwed);
  }
  bool InEngineAction() const { return action_.has_value(); }
  std::size_t ItemsLeft() const { return items_.size() - next_; }

 private:
  struct Action {
    EngineActionKind kind;
    bool quitOwed = false;    // a {q} belongs to this action
    int polls = 0;            // polls since the action began
    int pollsSinceQuit = -1;  // polls since a q was taken (-1: none taken)
  };
  bool OfferOutside();
  bool OfferInside(Action& action);

  std::vector<ScriptItem> items_;
  std::size_t next_ = 0;
  MoreItems more_;
  ScriptWorld& world_;
  ScriptRules rules_;
  std::optional<Action> action_;
  bool quitArmed_ = false;  // a {q} met at a key wait, for the next action
  int emptyPolls_ = 0;
  std::optional<Key> offered_;
  std::optional<std::size_t> offeredIndex_;  // the script item offered outside actions
  bool ended_ = false;
};

}  // namespace quavel
