// CallEngine: the one sequence through which the shell runs an engine action
// and takes control back, for both picture families. The front end is told
// that an action runs from the first key discard to the last.
#include "shell/call_engine.h"

#include "console/console.h"
#include "engine/mode_table.h"
#include "engine/param_block.h"
#include "platform/interface_registers.h"

namespace quavel {

namespace {

constexpr int kTypedAheadDiscards = 5;

// The SSTV busy mark: rectangle (9,151)-(15,157) in colour 40 while busy.
constexpr std::uint8_t kSstvBusyColour = 40;
void FillSstvBusyMark(Display& d, std::uint8_t colour) { d.FillBox(9, 151, 15, 157, colour); }

bool IsTransmission(std::uint8_t engineMode) { return ActionKindOf(engineMode) == EngineActionKind::Transmission; }

// Tells the host that an engine action runs for the life of this object.
class EngineActionBracket {
 public:
  EngineActionBracket(Host& host, EngineActionKind kind) : host_(host) { host_.EngineActionBegins(kind); }
  ~EngineActionBracket() { host_.EngineActionEnds(); }
  EngineActionBracket(const EngineActionBracket&) = delete;
  EngineActionBracket& operator=(const EngineActionBracket&) = delete;

 private:
  Host& host_;
};

void DiscardKeys(Keyboard& keyboard, int reads) {
  for (int i = 0; i < reads; ++i)
    if (keyboard.KeyWaiting()) keyboard.TakeKey();
}

void DiscardAllKeys(Keyboard& keyboard) {
  while (keyboard.KeyWaiting()) keyboard.TakeKey();
}

}  // namespace

Screen CallEngine(Program& p) {
  Display& d = p.pc.display;
  const bool fax = IsFax(p);
  const bool sstv = IsSstv(p);
  const std::uint8_t mode = p.shell.engineMode;
  const std::uint16_t port = p.shell.portBase;

  if (fax) {
    d.MoveCursor(23, 1);
    d.Print("** ACTIVE **");
  } else if (sstv) {
    FillSstvBusyMark(d, kSstvBusyColour);
  }
  {
    const EngineActionBracket bracket(p.pc.host, ActionKindOf(mode));
    DiscardKeys(p.pc.keyboard, kTypedAheadDiscards);
    if (port != 0 || IsMode(mode, EngineMode::FaxRedraw)) {
      WriteParamBlock(p.pc.banks, mode, port);
      RunEngine(p.engine);
    }
    DiscardAllKeys(p.pc.keyboard);
  }
  if (port == 0 && fax && !IsMode(mode, EngineMode::FaxRedraw)) return Screen::FaxFamilyEntry;
  if (port == 0 && sstv) return Screen::SstvMenu;
  if (IsTransmission(mode)) p.pc.ports.Out(port, iface::kNoTone);
  if (fax) {
    d.MoveCursor(23, 1);
    d.Print("** COMMAND **");
    d.LineBreak();
    return Screen::FaxCommandLoop;
  }
  if (sstv) {
    FillSstvBusyMark(d, 0);
    return Screen::SstvCommandLoop;
  }
  return Screen::MainMenu;
}

}  // namespace quavel
