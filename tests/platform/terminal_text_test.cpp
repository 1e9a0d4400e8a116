// Control characters and broken UTF-8 in messages, escaped for the terminal.
#include "platform/terminal_text.h"

#include <gtest/gtest.h>

#include <sstream>

namespace quavel {
namespace {

// Feeds message text through two paths and compares exact bytes: EscapeControls on whole strings,
// then EscapedLines wrapped round a stream. A tab and well-formed UTF-8 come out unchanged, while
// each offending byte becomes a backslash, x and two lowercase hex digits.
TEST(EscapeControls, ControlsAndBadBytesBecomeHexPrintableTextStays) {
  struct Case {
    std::string in, out;
  };
  // The NUL case passes a length of 5, since a plain literal would end at the zero byte.
  const Case cases[] = {
      {"plain text, tab\there", "plain text, tab\there"},
      {"\x1b]0;x\a\x1b[2J", "\\x1b]0;x\\x07\\x1b[2J"},
      {"line\nbreak\r", "line\\x0abreak\\x0d"},
      {"del\x7f", "del\\x7f"},
      {"W1AW \xc3\xa9t\xc3\xa9 \xe2\x82\xac", "W1AW \xc3\xa9t\xc3\xa9 \xe2\x82\xac"},  // UTF-8 letters stay
      {"c1 \xc2\x9b"
       "2J",
       "c1 \\xc2\\x9b2J"},                 // a C1 control (CSI)
      {"cut \xe2\x82", "cut \\xe2\\x82"},  // a sequence cut short
      {"overlong \xc0\xaf", "overlong \\xc0\\xaf"},
      {"surrogate \xed\xa0\x80", "surrogate \\xed\\xa0\\x80"},
      {std::string("nul\0x", 5), "nul\\x00x"},
  };
  for (const Case& c : cases) EXPECT_EQ(EscapeControls(c.in), c.out) << c.out;
}

TEST(EscapedLines, LinesAreEscapedOnTheirWayLineEndsAndALoneBellPass) {
  std::ostringstream sink;
  {
    // The inner block destroys this before sink.str() is read, so the unterminated "half" must
    // have arrived by then.
    const EscapedLines escaped(sink);
    sink << "QUAVEL_PACE: \"\x1b[2J\" is not one of fast, realtime\n" << '\a' << std::flush << "half";
  }
  EXPECT_EQ(sink.str(), "QUAVEL_PACE: \"\\x1b[2J\" is not one of fast, realtime\n\ahalf");
}

}  // namespace
}  // namespace quavel
