// The key script of a headless (or scripted) run: a text file of keys.
//
//   any character but white space, < { "   that key
//   white space                          ignored between keys
//   "text"                               the text typed as it stands (one line)
//   <Enter> <Esc> <Backspace> <Space> <Tab> <Up> <Down> <Left> <Right>
//   <F1> .. <F10> <lt> <lbrace> <quote>  named keys (names case-blind)
//   {shot NAME.png}                      the screen as a PNG at native size
//   {screen NAME.txt}                    the screen's text, one row a line
//   {wait S}                             S seconds (decimal, at most 86400) pass
//   {q}                                  a "q" for the next engine action
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/keyboard.h"

namespace quavel {

enum class ScriptItemKind : std::uint8_t { Key, Shot, Screen, Wait, Quit };

struct ScriptItem {
  ScriptItemKind kind = ScriptItemKind::Key;
  Key key;             // Key
  std::string name;    // Shot, Screen: the file name, UTF-8
  double seconds = 0;  // Wait
  friend bool operator==(const ScriptItem&, const ScriptItem&) = default;
};

struct ScriptError {
  int line = 0, column = 0;  // from 1; columns count characters
  std::string message;
  friend bool operator==(const ScriptError&, const ScriptError&) = default;
};

// The longest {wait} a script may ask for, in seconds.
inline constexpr double kLongestWaitSeconds = 86400;

// Parses a whole script (UTF-8; a leading byte-order mark is skipped).
std::variant<std::vector<ScriptItem>, ScriptError> ParseKeyScript(std::string_view utf8);

// "line L, column C: message"
std::string Describe(const ScriptError& error);

// Item constructors, for readable tables.
ScriptItem KeyItem(char32_t character);
ScriptItem KeyItem(ExtendedKey key);
ScriptItem ShotItem(std::string name);
ScriptItem ScreenItem(std::string name);
ScriptItem WaitItem(double seconds);
ScriptItem QuitItem();

}  // namespace quavel
