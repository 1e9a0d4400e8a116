/*
 * Feeds queued keys to the program by counting polls: KeyWaiting runs down the front key's delay,
 * and TakeKey hands that key over only once the delay is gone.
 */
#include "tests/support/test_rig.h"

namespace quavel::test {

void FakeKeyboard::Type(std::u32string_view text, std::uint64_t afterPolls) {
  for (char32_t c : text) {
    keys_.push_back({Key{c, ExtendedKey::None}, afterPolls});
    // Only the first character carries the delay; the rest follow at once.
    afterPolls = 0;
  }
}

void FakeKeyboard::Press(Key key, std::uint64_t afterPolls) { keys_.push_back({key, afterPolls}); }

bool FakeKeyboard::KeyWaiting() {
  ++polls_;
  if (keys_.empty()) {
    if (exhaustAfter != 0 && ++emptyRun_ >= exhaustAfter) throw KeysExhausted{};
    return false;
  }
  if (keys_.front().afterPolls > 0) {
    --keys_.front().afterPolls;
    return false;
  }
  emptyRun_ = 0;
  return true;
}

Key FakeKeyboard::TakeKey() {
  if (keys_.empty() || keys_.front().afterPolls > 0) return Key{};
  Key k = keys_.front().key;
  keys_.pop_front();
  return k;
}

}  // namespace quavel::test
