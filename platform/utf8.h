// The program's one UTF-8 codec. A well-formed character is in its shortest
// form, no surrogate (D800h..DFFFh) and not above 10FFFFh. Where text is not
// well-formed, every byte that starts no well-formed character becomes one
// character of the caller's choice (a replacement, or the byte's own value),
// and the characters of a text are counted the same way.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quavel {

inline constexpr char32_t kUnicodeReplacement = 0xFFFD;

// Decodes one character at `text[pos]`, advancing `pos` past it; nullopt when
// no well-formed character starts there (pos then is unchanged).
std::optional<char32_t> DecodeUtf8At(std::string_view text, std::size_t& pos);

// The characters of `text`, each byte that starts no well-formed character
// as `malformed`.
std::u32string DecodeUtf8(std::string_view text, char32_t malformed = kUnicodeReplacement);
// The same, each such byte as its own value (80h..FFh), so that any name can
// be matched.
std::u32string DecodeUtf8KeepingBytes(std::string_view text);
// The number of characters DecodeUtf8 makes of `text`.
std::size_t Utf8Length(std::string_view text);

// Encodes one character (values above 10FFFFh and surrogates become U+FFFD).
void AppendUtf8(std::string& out, char32_t c);
std::string EncodeUtf8(std::u32string_view text);

}  // namespace quavel
