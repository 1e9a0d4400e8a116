// Start-up: takes the station label from the command tail, prints it on the
// mode-12h screen so CaptureStationLabel can read its dots, then clears the
// screen and switches to the 80x25 text mode for the probe.
#include "shell/startup.h"

#include <cstdint>
#include <cstring>

#include "display/labels.h"

namespace quavel {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Appends the characters of one UTF-8 string; a malformed sequence becomes
// one U+FFFD per byte that cannot start a character.
void AppendUtf8(std::u32string& out, std::string_view utf8) {
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    int length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
      length = 1, value = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, value = lead & 0x07, minimum = 0x10000;
    }
    bool valid = length > 0 && i + length <= utf8.size();
    for (int k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + k]);
      if ((next & 0xC0) != 0x80) valid = false;
      value = (value << 6) | (next & 0x3F);
    }
    if (valid && (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))) {
      valid = false;
    }
    if (valid) {
      out.push_back(value);
      i += length;
    } else {
      out.push_back(kReplacement);
      ++i;
    }
  }
}

}  // namespace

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
    AppendUtf8(tail, std::string_view(argv[i], std::strlen(argv[i])));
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
