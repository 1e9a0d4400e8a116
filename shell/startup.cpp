// Start-up: takes the station label from the command tail, prints it on the
// mode-12h screen so CaptureStationLabel can read its dots, then clears the
// screen and switches to the 80x25 text mode for the probe.
#include "shell/startup.h"

#include <cstdint>
#include <cstring>

#include "display/labels.h"
#include "platform/utf8.h"

namespace quavel {

std::u32string CleanStationLabel(std::u32string_view commandTail) {
  const std::size_t first = commandTail.find_first_not_of(U' ');
  std::u32string label;
  if (first != std::u32string_view::npos) {
    for (const char32_t c : commandTail.substr(first)) {
      label.push_back((c >= U'a' && c <= U'z') ? c - U'a' + U'A' : c);
    }
  }
  if (label.empty()) label = U"QUAVEL";
  return label;
}

std::u32string CommandTailOf(int argc, const char* const* argv) {
  std::u32string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail.push_back(U' ');
    tail += DecodeUtf8(std::string_view(argv[i], std::strlen(argv[i])));
  }
  return tail;
}

void PrintStartUpLabel(Program& p) {
  Display& display = p.pc.display;
  display.SetMode(DisplayMode::Vga12h);
  display.ClearScreen();
  display.LineBreak();
  display.Print(std::u32string_view(p.shell.labelText));
  display.LineBreak();
  display.LineBreak();
}

void StartUp(Program& p, std::u32string_view commandTail) {
  p.shell.labelText = CleanStationLabel(commandTail);
  PrintStartUpLabel(p);
  CaptureStationLabel(p);
  p.pc.display.ClearScreen();
  p.pc.display.SetMode(DisplayMode::Text80x25);
}

}  // namespace quavel
