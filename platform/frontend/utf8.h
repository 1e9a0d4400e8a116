// UTF-8 decoding for the key script and the text files of the front ends.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quavel {

// Decodes one character at `text[pos]`, advancing `pos` past it; nullopt on
// a malformed or overlong sequence, a surrogate or a value above 10FFFFh
// (pos then stands on the first byte that was not used).
std::optional<char32_t> DecodeUtf8At(std::string_view text, std::size_t& pos);

// Encodes one character (values above 10FFFFh and surrogates become U+FFFD).
void AppendUtf8(std::string& out, char32_t c);

}  // namespace quavel
