// A fresh folder for a test, removed with all it holds when it goes.
#pragma once

#include <filesystem>
#include <string_view>

namespace quavel::test {

class TempDir {
 public:
  enum class Enter : bool { No, Yes };
  // Makes "quavel-TAG-XXXXXX" below the system's temporary folder; with
  // Enter::Yes it is also the current folder for the TempDir's life (the one
  // before is current again at its end). Throws when it cannot be made.
  explicit TempDir(Enter enter = Enter::Yes, std::string_view tag = "test");
  ~TempDir();
  // The folder moves with its owner; the one moved from holds nothing.
  TempDir(TempDir&& other) noexcept;
  TempDir& operator=(TempDir&&) = delete;
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return dir_; }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return dir_ / name; }

 private:
  std::filesystem::path dir_;
  std::filesystem::path previous_;  // empty when it was not entered
};

}  // namespace quavel::test
