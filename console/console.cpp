// The console helpers: centred lines, plain lines, the number form of the
// screens, the status-line clock and the two key waits (with and without it).
// All waits poll the keyboard without a delay of their own; the front end's
// keyboard may rest the processor between empty polls.
#include "console/console.h"

#include <cstdio>

#include "platform/utf8.h"

namespace quavel {

namespace {

constexpr int kScreenCentreColumn = 40;
constexpr int kClockRow = 23;
constexpr int kClockColumn = 8;

// The menu form of a key: its upper-cased character, or kNoCharacterKey.
char32_t MenuValueOf(const Key& key) { return key.HasCharacter() ? UpperKey(key.character) : kNoCharacterKey; }

}  // namespace

void PrintCentred(Program& p, std::string_view text) {
  Display& display = p.pc.display;
  int column = kScreenCentreColumn - static_cast<int>(Utf8Length(text)) / 2;
  if (column < 1) column = 1;
  if (display.CursorColumn() > column) display.LineBreak();
  display.MoveCursor(display.CursorRow(), column);
  display.Print(text);
  display.LineBreak();
}

void PrintLine(Program& p, std::string_view text, int breaks) {
  p.pc.display.Print(text);
  EmptyLines(p, breaks);
}

void EmptyLines(Program& p, int count) {
  for (int i = 0; i < count; ++i) p.pc.display.LineBreak();
}

std::string FormatNumber(long value) {
  // The magnitude in unsigned arithmetic, so the most negative value works.
  const unsigned long magnitude =
      value < 0 ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
  std::string text(1, value < 0 ? '-' : ' ');
  text += std::to_string(magnitude);
  text += ' ';
  return text;
}

std::string ClockText(Program& p) {
  const HourMinute now = p.pc.timeOfDay.Now();
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d", now.hour, now.minute);
  return text;
}

char32_t WaitMenuKey(Program& p) {
  for (;;) {
    const std::string clock = ClockText(p);
    if (clock != p.shell.lastShownTime) {
      p.pc.display.MoveCursor(kClockRow, kClockColumn);
      PrintLine(p, clock);
      p.shell.lastShownTime = clock;
    }
    if (p.pc.keyboard.KeyWaiting()) {
      const char32_t key = MenuValueOf(p.pc.keyboard.TakeKey());
      p.shell.key = key;
      return key;
    }
  }
}

char32_t ReadKeyDirect(Program& p) {
  while (!p.pc.keyboard.KeyWaiting()) {}
  return MenuValueOf(p.pc.keyboard.TakeKey());
}

char32_t UpperKey(char32_t c) { return (c >= U'a' && c <= U'z') ? c - U'a' + U'A' : c; }

bool IsFax(const Program& p) { return p.shell.family == kFaxFamily; }
bool IsSstv(const Program& p) { return p.shell.family == kSstvFamily; }

Screen FamilyMenu(const Program& p) { return IsFax(p) ? Screen::FaxMenu : Screen::SstvMenu; }

}  // namespace quavel
