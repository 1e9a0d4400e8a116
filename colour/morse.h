// International Morse code for a call sign sent in CW after a picture.
#pragma once

#include <string_view>

namespace quavel::colour {

// The dots and dashes of `c` (either case), such as ".-" for A; empty for a
// character Morse code has no sign for.
std::string_view MorseOf(char c);

// True for a non-empty text whose every character has a sign (blanks part
// words).
bool MorseCarries(std::string_view text);

}  // namespace quavel::colour
