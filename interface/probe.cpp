// The check screen that finds the interface at start-up, and the failure
// screen shown when no port answers (test again, continue without, quit), and
// the notice of a screen that needs the interface when there is none.
#include "interface/probe.h"

#include <string>

#include "console/console.h"
#include "interface/registers.h"

namespace quavel {

namespace {

// Indexed with the same i as kProbeOrder, so the two arrays must keep the same order and length.
constexpr std::array<const char*, 3> kPortLabels{"Port 03BCh: ", "Port 0378h: ", "Port 0278h: "};

constexpr std::array<const char*, 13> kFailureLines{
    "The program failed to find a fax-modified Q&J Interface connected to a",
    "parallel port. This may have been cause by:",
    "",
    "    (1) You did not have the interface connected",
    "",
    "    (2) Power was not applied to the interface",
    "",
    "    (3) Your interface has not been modified for fax",
    "",
    "If the problem is a lack of power to your interface, apply power and key",
    "<T> to test again. Otherwise, key <C> to continue or <Q> to quit the program.",
    "",
    "Key selection....",
};

}  // namespace

// A steady line, high or low, fails one of the two halves; only a changing bit passes both. On the
// simulated device a read takes 2 us, so 500 reads span 1000 us, nearly two 512 us clock periods,
// and each half meets both levels wherever in the period it starts.
int ProbePort(Ports& ports, PortAddress base) {
  const auto status = static_cast<PortAddress>(base + 1);
  int clockSeenHigh = 0;
  int clockSeenLow = 0;
  for (int i = 0; i < kProbeReadsPerHalf; ++i) {
    if (ClockBit(ports.In(status)) == 1) clockSeenHigh = 1;
  }
  for (int i = 0; i < kProbeReadsPerHalf; ++i) {
    if (ClockBit(ports.In(status)) == 0) clockSeenLow = 1;
  }
  return (clockSeenHigh == 1 && clockSeenLow == 1) ? 1 : 0;
}

Screen ProbeInterface(Program& p) {
  p.pc.display.ClearScreen();
  PrintCentred(p, "<QUAVEL PARALLEL PORT CHECK>");
  EmptyLines(p, 2);
  PortAddress candidate = 0;
  for (std::size_t i = 0; i < kProbeOrder.size(); ++i) {
    p.pc.display.Print(kPortLabels[i]);
    const int found = ProbePort(p.pc.ports, kProbeOrder[i]);
    // The loop goes on after a hit, so a later port overwrites an earlier one: if 03BCh and 0278h
    // both answer, 0278h is kept.
    if (found == 1) candidate = kProbeOrder[i];
    PrintLine(p, found == 1 ? "Q&J Interface" : "No Interface");
    if (i + 1 < kProbeOrder.size()) EmptyLines(p, 1);
  }
  // Zero is stored when no port answered, and the tone and tune screens test for it before they
  // touch a register.
  p.shell.portBase = candidate;
  return candidate != 0 ? Screen::MainMenu : Screen::InterfaceErrorScreen;
}

Screen InterfaceErrorScreen(Program& p) {
  p.pc.speaker.Beep();
  p.pc.display.ClearScreen();
  PrintCentred(p, "<PARALLEL PORT INTERCONNECT ERROR>");
  EmptyLines(p, 2);
  for (const char* line : kFailureLines) PrintLine(p, line);
  for (;;) {
    switch (ReadKeyDirect(p)) {
      case U'T': return Screen::ProbeInterface;
      // Zero sends the screens that need the interface to NoInterface instead of to a port.
      case U'C': p.shell.portBase = 0; return Screen::MainMenu;
      case U'Q': return Screen::Exit;
      default: break;
    }
  }
}

// The consequence is set in mid-sentence, so pass a lower-case clause without a full stop: "no
// tone can be sent" gives "No Q&J Interface was found; no tone can be sent. Press a key."
Screen NoInterface(Program& p, std::string_view consequence) {
  p.pc.display.ClearScreen();
  std::string line = "No Q&J Interface was found; ";
  line += consequence;
  line += ". Press a key.";
  PrintLine(p, line);
  ReadKeyDirect(p);
  p.pc.display.ClearScreen();
  return FamilyMenu(p);
}

}  // namespace quavel
