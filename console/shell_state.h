// The shell's one program-wide record, created zeroed when the program starts.
#pragma once

#include <cstdint>
#include <string>

namespace quavel {

// Key values the shell compares: characters, upper-cased by the menus. A key
// without a character (function and cursor keys) reads as kNoCharacterKey,
// which equals no menu letter.
inline constexpr char32_t kNoCharacterKey = 0x110000;

// The values of ShellState::family.
inline constexpr const char* kFaxFamily = "FAX";
inline constexpr const char* kSstvFamily = "SSTV";

struct ShellState {
  std::u32string labelText;       // station label text, used during start-up
  std::uint16_t portBase = 0;     // 03BCh, 0378h, 0278h, or 0 for no interface
  std::string family;             // kFaxFamily, kSstvFamily or empty
  std::uint8_t engineMode = 0;    // the EngineMode byte the next engine call runs
  char32_t key = 0;               // last key read by a menu, upper-cased
  std::string lastShownTime;      // "hh:mm" last printed on the status line
  std::string lastFileName;       // last file name or listing pattern built
  std::uint8_t tuneBarLevel = 0;  // pixel row of the tune meter's bar, kept between uses
};

}  // namespace quavel
