// UTF-8 decoding and encoding; see utf8.h.
#include "platform/utf8.h"

namespace quavel {

namespace {

// The characters of `text`, a byte that starts none given to `malformed`.
template <typename Malformed>
std::u32string Decode(std::string_view text, Malformed malformed) {
  std::u32string out;
  // A character takes at least one byte, so this reserve is enough for any input.
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (const auto c = DecodeUtf8At(text, pos)) {
      out.push_back(*c);
    } else {
      out.push_back(malformed(static_cast<unsigned char>(text[pos])));
      ++pos;
    }
  }
  return out;
}

}  // namespace

std::optional<char32_t> DecodeUtf8At(std::string_view text, std::size_t& pos) {
  if (pos >= text.size()) return std::nullopt;
  const auto lead = static_cast<unsigned char>(text[pos]);
  int length = 0;
  char32_t value = 0;
  char32_t smallest = 0;
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  // The lead byte gives the length and the top bits of the value; `smallest` is the lowest value
  // that needs that length. A continuation byte (80h..BFh) matches no case and is refused.
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    value = lead & 0x1F;
    smallest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    value = lead & 0x0F;
    smallest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    value = lead & 0x07;
    smallest = 0x10000;
  } else return std::nullopt;
  // Failure leaves `pos` alone, so callers step one byte themselves: a cut-off E2 82 becomes two
  // malformed characters, not one.
  if (pos + static_cast<std::size_t>(length) > text.size()) return std::nullopt;
  for (int i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[pos + static_cast<std::size_t>(i)]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    // E2 82 AC starts with 2, becomes 82h after the second byte and 20ACh after the third.
    value = (value << 6) | (next & 0x3F);
  }
  // C0 80 would decode to 0, below its smallest value 80h, and is refused as an overlong form.
  if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  pos += static_cast<std::size_t>(length);
  return value;
}

std::u32string DecodeUtf8(std::string_view text, char32_t malformed) {
  return Decode(text, [malformed](unsigned char) { return malformed; });
}

// Not reversible: a stray FFh and the well-formed pair C3 BF both become U+00FF.
std::u32string DecodeUtf8KeepingBytes(std::string_view text) {
  return Decode(text, [](unsigned char byte) { return static_cast<char32_t>(byte); });
}

std::size_t Utf8Length(std::string_view text) {
  std::size_t count = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    // Steps exactly as Decode does; the two must change together or lengths and decoded text
    // disagree.
    if (!DecodeUtf8At(text, pos)) ++pos;
    ++count;
  }
  return count;
}

// The replacement is made before a length is chosen, so the last branch sees nothing above
// 10FFFFh. U+20AC takes the three-byte branch and gives E2 82 AC.
void AppendUtf8(std::string& out, char32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kUnicodeReplacement;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string EncodeUtf8(std::u32string_view text) {
  std::string out;
  // Only a lower bound: characters from 80h up take two to four bytes and may make the string
  // grow.
  out.reserve(text.size());
  for (char32_t c : text) AppendUtf8(out, c);
  return out;
}

}  // namespace quavel
