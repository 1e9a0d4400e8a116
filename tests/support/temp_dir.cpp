// Test folders; see temp_dir.h.
#include "tests/support/temp_dir.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace quavel::test {

TempDir::TempDir(Enter enter, std::string_view tag) {
  std::string pattern =
      (std::filesystem::temp_directory_path() / ("quavel-" + std::string(tag) + "-XXXXXX")).string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  // mkdtemp has replaced the X's in place, so pattern now holds the real name.
  dir_ = pattern;
  if (enter == Enter::No) return;
  previous_ = std::filesystem::current_path();
  std::filesystem::current_path(dir_);
}

TempDir::TempDir(TempDir&& other) noexcept
    : dir_(std::move(other.dir_)), previous_(std::move(other.previous_)) {
  // A moved-from path is unspecified; left filled, it would let the destructor of other remove the
  // folder now owned here.
  other.dir_.clear();
  other.previous_.clear();
}

TempDir::~TempDir() {
  std::error_code ec;
  // Goes back first, so the process is not left in a removed folder; ec keeps filesystem errors
  // from throwing here.
  if (!previous_.empty()) std::filesystem::current_path(previous_, ec);
  if (dir_.empty()) return;
  std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, ec);
  std::filesystem::remove_all(dir_, ec);
}

}  // namespace quavel::test
