// Text for the terminal: messages quote what the user gave (environment
// values, key names, file names), and such text may hold control characters
// that a terminal would act on (an escape sequence can retitle or clear it).
// Every message on standard error therefore shows them escaped instead.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

namespace quavel {

// `text` with every control character (C0, DEL, C1) and every byte that is
// not part of valid UTF-8 written as \xNN; tabs and printable characters,
// non-ASCII ones included, stay as they are.
std::string EscapeControls(std::string_view text);

// While it lives, every line written to `stream` (standard error) is escaped
// as above on its way out; line ends stay line ends, and a lone bell
// character (the beep) passes.
class EscapedLines {
 public:
  explicit EscapedLines(std::ostream& stream);
  ~EscapedLines();
  EscapedLines(const EscapedLines&) = delete;
  EscapedLines& operator=(const EscapedLines&) = delete;

 private:
  class Filter;
  std::ostream& stream_;
  std::unique_ptr<Filter> filter_;
};

}  // namespace quavel
