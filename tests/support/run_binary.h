// Runs the built quavel binary in a fresh temporary directory with a chosen
// environment (nothing inherited, so no display server is seen) and a key
// script, and captures its exit status, standard error and files.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace quavel::test {

struct BinaryRun {
  std::map<std::string, std::string> environment;  // QUAVEL_KEYS is added when a script is given
  std::optional<std::string> keyScript;            // written to "keys.txt"
  std::vector<std::string> arguments;
  // Files put into the directory before the run (name -> bytes).
  std::map<std::string, std::string> files;
};

class BinaryResult {
 public:
  BinaryResult() : dir_(TempDir::Enter::No, "run") {}
  BinaryResult(BinaryResult&& other) noexcept = default;
  BinaryResult(const BinaryResult&) = delete;
  BinaryResult& operator=(const BinaryResult&) = delete;
  BinaryResult& operator=(BinaryResult&&) = delete;

  int status = -1;  // the exit status; -1 when it did not exit normally
  std::string stderrText;
  std::string stdoutText;
  const std::filesystem::path& dir() const { return dir_.path(); }
  // The file's bytes; nullopt when it does not exist.
  std::optional<std::string> File(const std::string& name) const;
  // The files in the directory the run made (the key script and given files left out).
  std::vector<std::string> FilesWritten() const;
  std::vector<std::string> inputs;  // names written before the run

 private:
  TempDir dir_;  // the run's folder, removed with the result
};

// XDG_CONFIG_HOME for a program under test that would otherwise inherit this
// process's environment: a folder below a device, which no one can make (a
// sound server the program starts would otherwise make its own folder there,
// and a later run as another user could not look into it), so a developer's
// own settings file never reaches the test.
inline constexpr const char* kNoSettingsFolder = "/dev/null/quavel-tests";

// Runs QUAVEL_BINARY; a run that does not end within a generous guard
// (several minutes) is killed and reports status -1.
BinaryResult RunQuavelBinary(const BinaryRun& run);

// The bytes of a file; empty when it cannot be read.
std::string Slurp(const std::filesystem::path& path);

// Splits text into lines at '\n' (a final line break ends the last line).
std::vector<std::string> Lines(const std::string& text);

}  // namespace quavel::test
