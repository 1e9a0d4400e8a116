// The key script file and stream; see key_script_file.h.
#include "platform/frontend/key_script_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "platform/fifo_wait.h"
#include "platform/program_end.h"

namespace quavel {

namespace {

// Opens a key script and reads it in one of two ways. OpenKeyScript reads a regular file whole,
// parses it and closes it; for a stream it hands the open descriptor to a KeyScriptStream, whose
// ReadMore then parses one line at a time out of pending_. Refusals at opening come back as
// values, while faults met during streaming are thrown as ProgramEnd.
constexpr int kStatusRefused = 2;
constexpr std::size_t kChunk = 65536;

// Reads what is there, up to kChunk bytes; 0 at the end, -1 on an error.
ssize_t ReadChunk(int fd, std::string& into) {
  std::array<char, kChunk> chunk{};
  for (;;) {
    const ssize_t n = ::read(fd, chunk.data(), chunk.size());
    // A signal that interrupts the read is not a failure; the read is simply tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n > 0) into.append(chunk.data(), static_cast<std::size_t>(n));
    return n;
  }
}

}  // namespace

KeyScriptStream::KeyScriptStream(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}

KeyScriptStream::~KeyScriptStream() {
  if (fd_ >= 0) ::close(fd_);
}

bool KeyScriptStream::ReadMore(std::vector<ScriptItem>& items) {
  const std::size_t before = items.size();
  while (items.size() == before) {
    if (ended_ && pending_.empty()) return false;
    const auto lineEnd = pending_.find('\n');
    // The line's length so far, its end not counted: too long whether its
    // end has come in the same read or not.
    if ((lineEnd == std::string::npos ? pending_.size() : lineEnd) > kMaxKeyScriptLine) {
      throw ProgramEnd{kStatusRefused, "QUAVEL_KEYS: " + path_ + ": line " + std::to_string(linesDone_ + 1) +
                                           " is longer than " + std::to_string(kMaxKeyScriptLine) + " bytes"};
    }
    if (lineEnd == std::string::npos && !ended_) {
      const ssize_t n = ReadChunk(fd_, pending_);
      if (n < 0) throw ProgramEnd{kStatusRefused, "QUAVEL_KEYS: cannot read the key script \"" + path_ + "\""};
      if (n == 0) ended_ = true;
      continue;
    }
    // The next whole line (the rest once the stream has ended), so a line
    // is carried out before a bad one after it ends the run.
    const std::size_t take = lineEnd == std::string::npos ? pending_.size() : lineEnd + 1;
    const std::string line = pending_.substr(0, take);
    pending_.erase(0, take);
    auto parsed = ParseKeyScript(line);
    if (auto* error = std::get_if<ScriptError>(&parsed)) {
      error->line += linesDone_;
      throw ProgramEnd{kStatusRefused, "QUAVEL_KEYS: " + path_ + ": " + Describe(*error)};
    }
    ++linesDone_;
    auto& more = std::get<std::vector<ScriptItem>>(parsed);
    items.insert(items.end(), more.begin(), more.end());
  }
  return true;
}

StartResult<KeyScript> OpenKeyScript(const std::string& path) {
  const Refusal cannot{"QUAVEL_KEYS: cannot read the key script \"" + path + "\""};
  int fd = -1;
  {
    const FifoWait wait(path, FifoWait::End::Reading, "QUAVEL_KEYS");
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  }
  if (fd < 0) return cannot;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return Refusal{"QUAVEL_KEYS: \"" + path + "\" is a folder, not a key script"};
  }
  // The stream object owns the descriptor from here and closes it in its destructor.
  if (!S_ISREG(st.st_mode)) return KeyScript{{}, std::make_shared<KeyScriptStream>(fd, path)};

  std::string text;
  ssize_t n = 0;
  // Reading stops once the limit is passed, so an oversized file costs at most one chunk more than
  // the limit.
  while (text.size() <= kMaxKeyScriptBytes && (n = ReadChunk(fd, text)) > 0) {}
  ::close(fd);
  if (n < 0) return cannot;
  if (text.size() > kMaxKeyScriptBytes) {
    return Refusal{"QUAVEL_KEYS: \"" + path + "\" is longer than " + std::to_string(kMaxKeyScriptBytes >> 20) +
                   " MiB, too long for a key script"};
  }
  auto parsed = ParseKeyScript(text);
  if (auto* error = std::get_if<ScriptError>(&parsed)) return Refusal{"QUAVEL_KEYS: " + path + ": " + Describe(*error)};
  return KeyScript{std::get<std::vector<ScriptItem>>(std::move(parsed)), nullptr};
}

}  // namespace quavel
