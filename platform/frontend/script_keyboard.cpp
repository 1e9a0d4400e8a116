// The key script's delivery rules; see script_keyboard.h.
#include "platform/frontend/script_keyboard.h"

#include "platform/program_end.h"

namespace quavel {

ScriptKeyboard::ScriptKeyboard(std::vector<ScriptItem> items, ScriptWorld& world, ScriptRules rules)
    : items_(std::move(items)), world_(world), rules_(rules) {}

bool ScriptKeyboard::KeyWaiting() {
  if (offered_) return true;
  if (action_) return OfferInside(*action_);
  return OfferOutside();
}

Key ScriptKeyboard::TakeKey() {
  if (!offered_) return Key{};
  const Key key = *offered_;
  offered_.reset();
  offeredIndex_.reset();
  emptyPolls_ = 0;
  if (action_) action_->pollsSinceQuit = 0;
  return key;
}

// Outside engine actions: after the run of empty polls, carry out directives
// up to the next key and offer it.
bool ScriptKeyboard::OfferOutside() {
  if (++emptyPolls_ <= kEmptyPollsBeforeKey) return false;
  for (;;) {
    if (next_ >= items_.size()) {
      if (!more_) break;
      items_.clear();  // nothing offered refers to them any more
      next_ = 0;
      if (!more_(items_)) {
        more_ = nullptr;
        break;
      }
    }
    const ScriptItem& item = items_[next_++];
    switch (item.kind) {
      case ScriptItemKind::Key:
        offered_ = item.key;
        offeredIndex_ = next_ - 1;
        return true;
      case ScriptItemKind::Shot: world_.Shot(item.name); break;
      case ScriptItemKind::Screen: world_.ScreenDump(item.name); break;
      case ScriptItemKind::Wait:
        // The program sees the time pass (its clock, the tune meter)
        // before the next directive: a new run of empty polls begins.
        world_.Wait(item.seconds);
        emptyPolls_ = 0;
        return false;
      case ScriptItemKind::Quit: quitArmed_ = true; break;
    }
  }
  ended_ = true;
  if (rules_.endProgramAtScriptEnd) throw ProgramEnd{3, "key script ended"};
  return false;
}

// Inside an engine action: a due q after the discard polls, nothing else.
bool ScriptKeyboard::OfferInside(Action& action) {
  ++action.polls;
  if (action.pollsSinceQuit >= 0) ++action.pollsSinceQuit;
  if (action.polls <= kDiscardPolls) return false;
  if (!world_.InputEnded()) return false;
  if (action.quitOwed) {
    action.quitOwed = false;
    offered_ = Key{U'q'};
    return true;
  }
  // The automatic q of a reception; offered again if the action still runs
  // a while after taking one, so a batch run never hangs.
  const bool automatic = rules_.automaticQuit && action.kind == EngineActionKind::Reception;
  if (automatic && (action.pollsSinceQuit < 0 || action.pollsSinceQuit > kEmptyPollsBeforeKey)) {
    if (action.pollsSinceQuit < 0) world_.AutomaticQuit();
    offered_ = Key{U'q'};
    return true;
  }
  return false;
}

void ScriptKeyboard::EngineActionBegins(EngineActionKind kind) {
  // A script key offered but not taken goes back to the script, so that
  // no key is lost to the action.
  if (offered_ && offeredIndex_) next_ = *offeredIndex_;
  offered_.reset();
  offeredIndex_.reset();
  Action action{kind};
  if (quitArmed_) {
    action.quitOwed = true;
    quitArmed_ = false;
  } else if (next_ < items_.size() && items_[next_].kind == ScriptItemKind::Quit) {
    action.quitOwed = true;
    ++next_;
  }
  action_ = action;
}

void ScriptKeyboard::EngineActionEnds() {
  action_.reset();  // a {q} still owed is dropped with it
  offered_.reset();
  offeredIndex_.reset();
  emptyPolls_ = 0;
}

}  // namespace quavel
