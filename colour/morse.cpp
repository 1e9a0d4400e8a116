/*
 * Finds Morse signs by a linear search of one constant table; the check of a whole text asks the
 * same lookup, so a row added to the table serves both.
 */
#include "colour/morse.h"

#include <array>
#include <cctype>
#include <utility>

namespace quavel::colour {
namespace {

constexpr std::array<std::pair<char, std::string_view>, 45> kSigns{{
    {'A', ".-"},    {'B', "-..."},   {'C', "-.-."},    {'D', "-.."},    {'E', "."},      {'F', "..-."},
    {'G', "--."},   {'H', "...."},   {'I', ".."},      {'J', ".---"},   {'K', "-.-"},    {'L', ".-.."},
    {'M', "--"},    {'N', "-."},     {'O', "---"},     {'P', ".--."},   {'Q', "--.-"},   {'R', ".-."},
    {'S', "..."},   {'T', "-"},      {'U', "..-"},     {'V', "...-"},   {'W', ".--"},    {'X', "-..-"},
    {'Y', "-.--"},  {'Z', "--.."},   {'0', "-----"},   {'1', ".----"},  {'2', "..---"},  {'3', "...--"},
    {'4', "....-"}, {'5', "....."},  {'6', "-...."},   {'7', "--..."},  {'8', "---.."},  {'9', "----."},
    {'/', "-..-."}, {'-', "-....-"}, {'?', "..--.."},  {'.', ".-.-.-"}, {',', "--..--"}, {'=', "-...-"},
    {'+', ".-.-."}, {'@', ".--.-."}, {'\'', ".----."},
}};

}  // namespace

std::string_view MorseOf(char c) {
  // The table holds letters as capitals alone. The cast comes first because toupper is undefined
  // for a negative char.
  const char u = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const auto& [letter, sign] : kSigns)
    if (letter == u) return sign;
  return {};
}

bool MorseCarries(std::string_view text) {
  bool any = false;
  for (char c : text) {
    // A blank passes without setting `any`, so "A B" is true while an empty or all-blank text is
    // false.
    if (c == ' ') continue;
    if (MorseOf(c).empty()) return false;
    any = true;
  }
  return any;
}

}  // namespace quavel::colour
