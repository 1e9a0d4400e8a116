// The calibration-tone screens: choose sync, black or white, then the chosen
// tone sounds steadily from the interface's tone generator until "Q". The
// only state is the code on the data register: the tone code while the
// sending screen waits, FFh (no tone) afterwards.
#include "interface/calibration.h"

#include <array>
#include <string_view>

#include "console/console.h"
#include "interface/probe.h"
#include "interface/registers.h"

namespace quavel {

namespace {

// One choice of the options screen: its key, tone code and the tone's text.
struct CalibrationTone {
  char32_t key;
  std::uint8_t toneCode;
  std::string_view text;
};

constexpr std::array<CalibrationTone, 3> kTones = {{
    {U'W', 149, "2300 Hz (white)"},
    {U'B', 89, "1500 Hz (black)"},
    {U'S', 48, "1200 Hz (sync)"},
}};

// The options lines, 16 characters each, so they start in column 32.
constexpr std::array<std::string_view, 4> kOptionLines = {"<S>ync          ", "<B>lack (QUAVEL)", "<W>hite         ",
                                                          "<Q>uit          "};

const CalibrationTone* FindTone(char32_t key) {
  for (const CalibrationTone& tone : kTones) {
    if (tone.key == key) return &tone;
  }
  return nullptr;
}

}  // namespace

// The options screen, then the sending screen of the chosen tone.
Screen CalibrationToneScreen(Program& p) {
  if (p.shell.portBase == 0) return NoInterface(p, "no tone can be sent");
  Display& d = p.pc.display;

  d.ClearScreen();
  PrintCentred(p, "<CALIBRATION TONE OPTIONS>");
  EmptyLines(p, 2);
  for (std::string_view line : kOptionLines) {
    PrintCentred(p, line);
    EmptyLines(p, 1);
  }
  EmptyLines(p, 1);

  const CalibrationTone* tone = nullptr;
  while (tone == nullptr) {
    const char32_t key = WaitMenuKey(p);
    if (key == U'Q') return FamilyMenu(p);
    tone = FindTone(key);
  }

  d.ClearScreen();
  EmptyLines(p, 3);
  PrintCentred(p, "Sending " + std::string(tone->text) + " tone");
  EmptyLines(p, 2);
  PrintCentred(p, "Key <Q> to quit....");

  PrepareToneGenerator(p.pc.ports, p.shell.portBase);
  WriteTone(p.pc.ports, p.shell.portBase, tone->toneCode);
  while (WaitMenuKey(p) != U'Q') {}
  WriteTone(p.pc.ports, p.shell.portBase, iface::kNoTone);
  d.ClearScreen();
  return FamilyMenu(p);
}

}  // namespace quavel
