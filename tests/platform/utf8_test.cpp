// The one UTF-8 codec: well-formed text both ways, and every byte that starts
// no well-formed character taken as one character by each malformed policy,
// counted the same way.
#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace quavel {
namespace {

// Checks encoding, decoding and counting against each other, first on valid text, then on
// malformed bytes, then on values that have no encoding. The malformed cases run one input through
// both decoding policies, the counter and the single-character decoder, so the four cannot drift
// apart on where a character ends.
TEST(Utf8, WellFormedTextRoundTrips) {
  // Besides ordinary letters this holds the edges of each encoded length: 7Fh/80h, 7FFh/800h,
  // FFFFh/10000h and the last code point, 10FFFFh. The 11 characters take 29 bytes.
  const std::u32string text = U"A\u00E9\u20AC\U0001F600\u007F\u0080\u07FF\u0800\uFFFF\U00010000\U0010FFFF";
  const std::string bytes = EncodeUtf8(text);
  EXPECT_EQ(bytes,
            "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"
            "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF");
  EXPECT_EQ(DecodeUtf8(bytes), text);
  EXPECT_EQ(Utf8Length(bytes), text.size());
}

TEST(Utf8, EachByteThatStartsNoCharacterIsOneCharacter) {
  const struct {
    const char* name;
    std::string bytes;
    std::u32string replaced;  // malformed bytes as '?'
    std::u32string kept;      // malformed bytes as their own values
  } cases[] = {
      {"lone continuation",
       "a\x80"
       "b",
       U"a?b", U"a\u0080b"},
      {"cut short at the end", "a\xE2\x82", U"a??", U"a\u00E2\u0082"},
      {"cut short by a new character",
       "\xE2\x82"
       "A",
       U"??A", U"\u00E2\u0082A"},
      {"overlong NUL", "\xC0\x80", U"??", U"\u00C0\u0080"},
      {"overlong slash", "\xE0\x80\xAF", U"???", U"\u00E0\u0080\u00AF"},
      {"surrogate", "\xED\xA0\x80", U"???", U"\u00ED\u00A0\u0080"},
      {"above 10FFFFh", "\xF4\x90\x80\x80", U"????", U"\u00F4\u0090\u0080\u0080"},
      {"no lead byte form",
       "\xF8\xFF"
       "z",
       U"??z", U"\u00F8\u00FFz"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DecodeUtf8(c.bytes, U'?'), c.replaced);
    EXPECT_EQ(DecodeUtf8KeepingBytes(c.bytes), c.kept);
    EXPECT_EQ(Utf8Length(c.bytes), c.replaced.size());
    // Finds the first malformed byte, for example index 1 in "a\x80b". A new case needs its first
    // bad byte in this set, or the search lands elsewhere.
    std::size_t pos = c.bytes.find_first_of("\x80\xC0\xE0\xE2\xED\xF4\xF8");
    const std::size_t at = pos;
    EXPECT_FALSE(DecodeUtf8At(c.bytes, pos).has_value());
    EXPECT_EQ(pos, at) << "a refused character moves nothing";
  }
}

TEST(Utf8, UnencodableValuesBecomeTheReplacement) {
  EXPECT_EQ(EncodeUtf8(U"\xD800"), "\xEF\xBF\xBD");
  EXPECT_EQ(EncodeUtf8(std::u32string(1, char32_t{0x110000})), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace quavel
