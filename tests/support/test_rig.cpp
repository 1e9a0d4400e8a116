/*
 * Feeds scripted keys to a test, looks up screen rows, and provides a temporary working directory.
 * Queued keys carry a poll count that KeyWaiting runs down and TakeKey respects.
 */
#include "tests/support/test_rig.h"

#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace quavel::test {

void FakeKeyboard::Type(std::u32string_view text, std::uint64_t afterPolls) {
  for (char32_t c : text) {
    keys_.push_back({Key{c, ExtendedKey::None}, afterPolls});
    // Only the first character is delayed; the rest follow at once.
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
  // With afterPolls 2, two calls return false and the third returns true.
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

Rig::Rig() = default;

std::string Rig::Row(int row) const {
  const auto text = Text();
  if (row < 1 || row > static_cast<int>(text.size())) return "";
  return text[row - 1];
}

TempDir::TempDir() {
  previous_ = std::filesystem::current_path();
  std::string pattern = (std::filesystem::temp_directory_path() / "quavel-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  dir_ = pattern;
  std::filesystem::current_path(dir_);
}

TempDir::~TempDir() {
  // Errors are ignored here, and the old working directory is restored before the temporary one is
  // removed.
  std::error_code ec;
  std::filesystem::current_path(previous_, ec);
  std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, ec);
  std::filesystem::remove_all(dir_, ec);
}

}  // namespace quavel::test
