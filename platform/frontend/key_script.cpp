// The key script parser; see key_script.h for the notation.
#include "platform/frontend/key_script.h"

#include <array>
#include <charconv>
#include <optional>

#include "platform/utf8.h"

namespace quavel {

namespace {

// Turns key script text into a list of items, or into the first error met. ParseKeyScript decodes
// the UTF-8 into characters that carry their line and column; Parser then walks them with one
// index, pos_, and picks a handler by the character that opens a construct. A handler that
// succeeds appends to items_ and leaves pos_ after what it took. One that fails must leave pos_ on
// the opening character, because ErrorHere reads the reported place from there.
struct NamedKey {
  std::string_view name;
  Key key;
};

// The names must stay in small letters: Named() lowers the script's text before comparing, so an
// entry with a capital would never match.
constexpr std::array kNamedKeys{
    NamedKey{"enter", Key{kEnter}},
    NamedKey{"esc", Key{kEscape}},
    NamedKey{"backspace", Key{kBackspace}},
    NamedKey{"space", Key{U' '}},
    NamedKey{"tab", Key{kTab}},
    NamedKey{"up", Key{0, ExtendedKey::Up}},
    NamedKey{"down", Key{0, ExtendedKey::Down}},
    NamedKey{"left", Key{0, ExtendedKey::Left}},
    NamedKey{"right", Key{0, ExtendedKey::Right}},
    NamedKey{"f1", Key{0, ExtendedKey::F1}},
    NamedKey{"f2", Key{0, ExtendedKey::F2}},
    NamedKey{"f3", Key{0, ExtendedKey::F3}},
    NamedKey{"f4", Key{0, ExtendedKey::F4}},
    NamedKey{"f5", Key{0, ExtendedKey::F5}},
    NamedKey{"f6", Key{0, ExtendedKey::F6}},
    NamedKey{"f7", Key{0, ExtendedKey::F7}},
    NamedKey{"f8", Key{0, ExtendedKey::F8}},
    NamedKey{"f9", Key{0, ExtendedKey::F9}},
    NamedKey{"f10", Key{0, ExtendedKey::F10}},
    NamedKey{"lt", Key{U'<'}},
    NamedKey{"lbrace", Key{U'{'}},
    NamedKey{"quote", Key{U'"'}},
};

// The carriage return counts as blank, so a script with CRLF line ends yields no stray keys
// between its lines.
bool IsBlank(char32_t c) { return c == U' ' || c == U'\t' || c == U'\r' || c == U'\n' || c == U'\v' || c == U'\f'; }

// The script as characters, each with its line and column.
struct Character {
  char32_t c;
  int line, column;
};

std::string LowerAscii(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) {
    if (c >= U'A' && c <= U'Z') c = c - U'A' + U'a';
    AppendUtf8(out, c);
  }
  return out;
}

// A decimal number of seconds: digits, optionally a point and more digits
// (".5" and "5." too), at most kLongestWaitSeconds.
std::optional<double> ParseSeconds(std::string_view text) {
  // The shape is checked first because from_chars alone would also take "1e3", "-1" or "inf".
  int digits = 0, points = 0;
  for (char c : text) {
    if (c == '.') ++points;
    else if (c >= '0' && c <= '9') ++digits;
    else return std::nullopt;
  }
  if (digits == 0 || points > 1) return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The error test catches numbers too large for a double; the limit itself is allowed, so 86400
  // passes and 86400.5 does not.
  if (error != std::errc{} || end != text.data() + text.size() || value > kLongestWaitSeconds) return std::nullopt;
  return value;
}

// Good for one run: Run() moves items_ out and leaves pos_ at the end.
class Parser {
 public:
  explicit Parser(std::vector<Character> chars) : chars_(std::move(chars)) {}

  // Each pass either moves pos_ on or returns an error, so the loop ends. An error drops the items
  // gathered before it.
  std::variant<std::vector<ScriptItem>, ScriptError> Run() {
    while (pos_ < chars_.size()) {
      const Character& at = chars_[pos_];
      if (IsBlank(at.c)) {
        ++pos_;
        continue;
      }
      std::optional<ScriptError> error;
      if (at.c == U'"') error = Quoted();
      else if (at.c == U'<') error = Named();
      else if (at.c == U'{') error = Directive();
      else {
        items_.push_back(KeyItem(at.c));
        ++pos_;
      }
      if (error) return *error;
    }
    return std::move(items_);
  }

 private:
  // The characters from pos_ + 1 up to `close` on the same line; nullopt when
  // the line (or the script) ends first. Leaves pos_ after `close`.
  std::optional<std::u32string> Until(char32_t close) {
    // When no closing character is found pos_ is left untouched, still on the opening one, so the
    // callers can report the error without stepping back.
    std::u32string text;
    for (std::size_t i = pos_ + 1; i < chars_.size(); ++i) {
      if (chars_[i].c == close) {
        pos_ = i + 1;
        return text;
      }
      if (chars_[i].c == U'\n') return std::nullopt;
      text += chars_[i].c;
    }
    return std::nullopt;
  }

  ScriptError ErrorHere(std::string message) const {
    return ScriptError{chars_[pos_].line, chars_[pos_].column, std::move(message)};
  }

  std::optional<ScriptError> Quoted() {
    const auto text = Until(U'"');
    if (!text) return ErrorHere("unclosed quote (a quoted text ends on its own line)");
    // Nothing inside quotes is special, blanks included: "<Esc>" in quotes gives five keys, and an
    // empty pair of quotes gives none.
    for (char32_t c : *text) items_.push_back(KeyItem(c));
    return std::nullopt;
  }

  std::optional<ScriptError> Named() {
    const std::size_t start = pos_;
    const auto text = Until(U'>');
    if (!text) return ErrorHere("unclosed < (write <lt> for the key <)");
    const std::string name = LowerAscii(*text);
    for (const NamedKey& named : kNamedKeys) {
      if (named.name == name) {
        ScriptItem item;
        item.key = named.key;
        items_.push_back(item);
        return std::nullopt;
      }
    }
    // Until() has moved pos_ past the closing bracket, so it goes back for the error to point at
    // the opening one.
    pos_ = start;
    return ErrorHere("unknown key <" + EncodeUtf8(*text) + ">");
  }

  std::optional<ScriptError> Directive() {
    const std::size_t start = pos_;
    const auto text = Until(U'}');
    if (!text) return ErrorHere("unclosed { (write <lbrace> for the key {)");
    // The directive's word, then its argument, blanks around both dropped.
    std::size_t b = 0;
    while (b < text->size() && IsBlank((*text)[b])) ++b;
    // For the text "shot  a b.png " the indices come out as b = 0, e = 4, ab = 6 and ae = 13: the
    // word is "shot" and the argument "a b.png", with its inner blank kept. Empty braces give an
    // empty word, which ends as an unknown directive.
    std::size_t e = b;
    while (e < text->size() && !IsBlank((*text)[e])) ++e;
    const std::string word = LowerAscii(text->substr(b, e - b));
    std::size_t ab = e;
    while (ab < text->size() && IsBlank((*text)[ab])) ++ab;
    std::size_t ae = text->size();
    while (ae > ab && IsBlank((*text)[ae - 1])) --ae;
    const std::string argument = EncodeUtf8(text->substr(ab, ae - ab));
    const std::size_t after = pos_;
    // pos_ stands on the opening brace while the argument is checked, so each error below points
    // there; only a directive that is accepted moves on to `after`.
    pos_ = start;

    if (word == "q") {
      if (!argument.empty()) return ErrorHere("{q} takes no argument");
      items_.push_back(QuitItem());
    } else if (word == "shot" || word == "screen") {
      if (argument.empty()) return ErrorHere("{" + word + "} needs a file name");
      items_.push_back(word == "shot" ? ShotItem(argument) : ScreenItem(argument));
    } else if (word == "wait") {
      const auto seconds = ParseSeconds(argument);
      if (!seconds)
        return ErrorHere("bad number \"" + argument + "\" in {wait}: seconds as a decimal number, 0 to 86400");
      items_.push_back(WaitItem(*seconds));
    } else {
      return ErrorHere("unknown directive {" + EncodeUtf8(*text) + "} (shot, screen, wait, q)");
    }
    pos_ = after;
    return std::nullopt;
  }

  std::vector<Character> chars_;
  std::size_t pos_ = 0;
  std::vector<ScriptItem> items_;
};

}  // namespace

std::variant<std::vector<ScriptItem>, ScriptError> ParseKeyScript(std::string_view utf8) {
  std::vector<Character> chars;
  int line = 1, column = 1;
  std::size_t pos = 0;
  if (utf8.starts_with("\xEF\xBB\xBF")) pos = 3;
  while (pos < utf8.size()) {
    // The loop has no step of its own and relies on this call to move pos past the character it
    // decodes.
    const auto c = DecodeUtf8At(utf8, pos);
    if (!c) return ScriptError{line, column, "not valid UTF-8"};
    // The place is stored before the counters move, so a newline belongs to the line it ends. A
    // letter of two bytes still counts as one column.
    chars.push_back({*c, line, column});
    if (*c == U'\n') {
      ++line;
      column = 1;
    } else ++column;
  }
  return Parser(std::move(chars)).Run();
}

std::string Describe(const ScriptError& error) {
  return "line " + std::to_string(error.line) + ", column " + std::to_string(error.column) + ": " + error.message;
}

ScriptItem KeyItem(char32_t character) {
  ScriptItem item;
  item.key = Key{character};
  return item;
}

ScriptItem KeyItem(ExtendedKey key) {
  ScriptItem item;
  // The character code stays 0 for a key that has no character, as in the table of named keys.
  item.key = Key{0, key};
  return item;
}

ScriptItem ShotItem(std::string name) {
  ScriptItem item;
  item.kind = ScriptItemKind::Shot;
  item.name = std::move(name);
  return item;
}

ScriptItem ScreenItem(std::string name) {
  ScriptItem item;
  item.kind = ScriptItemKind::Screen;
  item.name = std::move(name);
  return item;
}

ScriptItem WaitItem(double seconds) {
  ScriptItem item;
  item.kind = ScriptItemKind::Wait;
  item.seconds = seconds;
  return item;
}

ScriptItem QuitItem() {
  ScriptItem item;
  item.kind = ScriptItemKind::Quit;
  return item;
}

}  // namespace quavel
