// AskLine: the one text-entry routine of the file-name and label prompts.
// Keys are echoed at the cursor; Backspace erases the last character from the
// line and the screen; Enter ends the line, which is then parsed: blanks
// trimmed, a comma ends an unquoted answer, a double quote as the first
// non-blank character starts a quoted one (to the closing quote or the end of
// the line). Anything but blanks after the answer shows "Redo from start".
#include "store/ask_line.h"

#include <optional>
#include <vector>

#include "platform/utf8.h"

namespace quavel {

namespace {

constexpr std::size_t kMaxLineCharacters = 255;

// Waits for a key by testing the keyboard until one comes.
Key ReadKeyPolling(Program& p) {
  while (!p.pc.keyboard.KeyWaiting()) {}
  return p.pc.keyboard.TakeKey();
}

// Control characters (C0, DEL, C1) are not taken into a line.
bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

struct Cell {
  int row = 1, column = 1;
  friend bool operator==(const Cell&, const Cell&) = default;
};

Cell CursorCell(const Display& display) { return {display.CursorRow(), display.CursorColumn()}; }

// Echoes one character at the cursor and returns the cell it landed in. The
// display keeps the cursor on the last column after writing there (the wrap
// comes with the next character), and a wrap on the last row scrolls the
// screen: then every cell in `echoed` moves up one row.
Cell Echo(Display& display, char32_t c, std::vector<Cell>& echoed) {
  const Cell before = CursorCell(display);
  display.Print(std::u32string_view(&c, 1));
  const Cell after = CursorCell(display);
  if (after == before) return after;  // written in the last column
  if (after.row == before.row && after.column < before.column) {
    for (Cell& cell : echoed) --cell.row;  // wrapped and scrolled
  }
  return {after.row, after.column - 1};
}

// Blanks one cell and leaves the cursor on it.
void Erase(Display& display, Cell cell) {
  display.MoveCursor(cell.row, cell.column);
  display.Print(std::u32string_view(U" "));
  display.MoveCursor(cell.row, cell.column);
}

// Reads keys up to Enter into one line of at most 255 characters.
std::u32string ReadLine(Program& p) {
  Display& display = p.pc.display;
  std::u32string line;
  std::vector<Cell> echoed;  // where each character of `line` stands
  for (;;) {
    const Key key = ReadKeyPolling(p);
    if (!key.HasCharacter()) continue;
    const char32_t c = key.character;
    if (c == kEnter) return line;
    if (c == kBackspace) {
      if (!line.empty()) {
        line.pop_back();
        Erase(display, echoed.back());
        echoed.pop_back();
      }
      continue;
    }
    if (IsControl(c) || line.size() >= kMaxLineCharacters) continue;
    line.push_back(c);
    const Cell cell = Echo(display, c, echoed);
    echoed.push_back(cell);
  }
}

bool IsBlank(char32_t c) { return c == U' '; }

// The answer of a typed line, or nullopt when something but blanks follows it.
std::optional<std::u32string> ParseLine(std::u32string_view line) {
  std::size_t start = 0;
  while (start < line.size() && IsBlank(line[start])) ++start;
  std::u32string_view rest = line.substr(start);
  std::u32string_view answer;
  std::u32string_view after;
  if (!rest.empty() && rest.front() == U'"') {
    const auto close = rest.find(U'"', 1);
    if (close == std::u32string_view::npos) return std::u32string(rest.substr(1));
    answer = rest.substr(1, close - 1);
    after = rest.substr(close + 1);
  } else {
    const auto comma = rest.find(U',');
    answer = rest.substr(0, comma);
    while (!answer.empty() && IsBlank(answer.back())) answer.remove_suffix(1);
    after = comma == std::u32string_view::npos ? std::u32string_view{} : rest.substr(comma);
  }
  for (char32_t c : after) {
    if (!IsBlank(c)) return std::nullopt;
  }
  return std::u32string(answer);
}

}  // namespace

std::string AskLine(Program& p, std::string_view prompt) {
  Display& display = p.pc.display;
  for (;;) {
    display.Print(prompt);
    display.Print(std::string_view("? "));
    const std::u32string line = ReadLine(p);
    display.LineBreak();
    if (const auto answer = ParseLine(line)) return EncodeUtf8(*answer);
    display.Print(std::string_view("Redo from start"));
    display.LineBreak();
  }
}

bool IsQuitAnswer(std::string_view answer) { return answer == "q" || answer == "Q"; }

}  // namespace quavel
