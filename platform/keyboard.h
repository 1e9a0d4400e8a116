// The keyboard as the BIOS offers it: test for a waiting key without
// blocking, and take it. A key is a character or an extended key (function
// and cursor keys) that has no character.
#pragma once

#include <cstdint>

namespace quavel {

enum class ExtendedKey : std::uint8_t {
  None,
  F1,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  Up,
  Down,
  Left,
  Right,
  Home,
  End,
  PageUp,
  PageDown,
  Insert,
  Delete,
};

// Characters of the keys that have one: Enter is '\r', Esc 0x1B,
// Backspace 0x08, Tab '\t'.
inline constexpr char32_t kEnter = U'\r';
inline constexpr char32_t kEscape = 0x1B;
inline constexpr char32_t kBackspace = 0x08;
inline constexpr char32_t kTab = U'\t';

struct Key {
  char32_t character = 0;  // 0 for an extended key
  ExtendedKey extended = ExtendedKey::None;
  bool HasCharacter() const { return extended == ExtendedKey::None; }
  friend bool operator==(const Key&, const Key&) = default;
};

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // True when a key is waiting. Never blocks.
  virtual bool KeyWaiting() = 0;
  // Takes the waiting key; returns Key{} when none is waiting.
  virtual Key TakeKey() = 0;
};

}  // namespace quavel
