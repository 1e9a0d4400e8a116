// The key script file; see key_script_file.h.
#include "platform/frontend/key_script_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "platform/fifo_wait.h"

namespace quavel {

std::variant<std::vector<ScriptItem>, std::string> ReadKeyScriptFile(const std::string& path) {
  const std::string cannot = "QUAVEL_KEYS: cannot read the key script \"" + path + "\"";
  int fd = -1;
  {
    const FifoWait wait(path, FifoWait::End::Reading, "QUAVEL_KEYS");
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  }
  if (fd < 0) return cannot;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return "QUAVEL_KEYS: \"" + path + "\" is a folder, not a key script";
  }
  std::string text;
  std::array<char, 65536> chunk{};
  bool failed = false;
  while (text.size() <= kMaxKeyScriptBytes) {
    const ssize_t n = ::read(fd, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) failed = true;
    if (n <= 0) break;
    text.append(chunk.data(), static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (failed) return cannot;
  if (text.size() > kMaxKeyScriptBytes) {
    return "QUAVEL_KEYS: \"" + path + "\" is longer than " + std::to_string(kMaxKeyScriptBytes >> 20) +
           " MiB, too long for a key script";
  }
  auto parsed = ParseKeyScript(text);
  if (auto* error = std::get_if<ScriptError>(&parsed)) return "QUAVEL_KEYS: " + path + ": " + Describe(*error);
  return std::get<std::vector<ScriptItem>>(std::move(parsed));
}

}  // namespace quavel
