// Hidden names and their writers (see hidden_name.h). A process's start time
// comes from /proc; where it cannot be read the tag says nothing, and a
// writer whose process id is taken counts as running.
#include "platform/hidden_name.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <random>

namespace quavel::files {

namespace {

constexpr std::string_view kHiddenPrefix = ".quavel-";
constexpr std::string_view kPrintPrefix = "print-";
constexpr std::string_view kUnknownStart = "x";

std::optional<std::uint64_t> Number(std::string_view digits) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

// The start time of the process whose stat file is `path` ("/proc/PID/stat"),
// in clock ticks since boot: the 22nd field, counted after the command name
// (which may hold blanks and parentheses itself).
std::optional<std::uint64_t> StartTicks(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::array<char, 1024> buffer{};
  const ssize_t n = ::read(fd, buffer.data(), buffer.size());
  ::close(fd);
  if (n <= 0) return std::nullopt;
  const std::string_view text(buffer.data(), static_cast<std::size_t>(n));
  const auto paren = text.rfind(')');
  if (paren == std::string_view::npos) return std::nullopt;
  std::size_t at = paren + 1;
  for (int field = 3; field <= 22; ++field) {
    at = text.find_first_not_of(' ', at);
    if (at == std::string_view::npos) return std::nullopt;
    const auto end = std::min(text.find(' ', at), text.size());
    if (field == 22) return Number(text.substr(at, end - at));
    at = end;
  }
  return std::nullopt;
}

std::string OwnTag() {
  const std::optional<std::uint64_t> start = StartTicks("/proc/self/stat");
  return start ? std::to_string(*start) : std::string(kUnknownStart);
}

}  // namespace

std::string HiddenName(const std::string& directory, const std::string& suffix) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::random_device device;
  std::uint32_t value = device();
  std::string unique;
  for (int i = 0; i < 8; ++i) {
    unique.push_back(kHex[value & 0xF]);
    value >>= 4;
  }
  // The tag is read afresh each time: a forked child has a start of its own.
  return directory + std::string(kHiddenPrefix) + std::to_string(::getpid()) + "-" + OwnTag() + "-" + unique +
         suffix;
}

std::optional<HiddenWriter> WriterOf(const std::string& name) {
  std::string_view rest = name;
  if (!rest.starts_with(kHiddenPrefix)) return std::nullopt;
  rest.remove_prefix(kHiddenPrefix.size());
  if (rest.starts_with(kPrintPrefix)) rest.remove_prefix(kPrintPrefix.size());
  const auto dash = rest.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash > 9) return std::nullopt;
  const std::optional<std::uint64_t> pid = Number(rest.substr(0, dash));
  if (!pid) return std::nullopt;
  rest.remove_prefix(dash + 1);
  const auto tagEnd = rest.find('-');
  HiddenWriter writer{static_cast<pid_t>(*pid), ""};
  if (tagEnd != std::string_view::npos) writer.tag = std::string(rest.substr(0, tagEnd));
  return writer;
}

bool WriterMayRun(const HiddenWriter& writer) {
  if (writer.pid <= 0) return true;
  if (::kill(writer.pid, 0) != 0 && errno == ESRCH) return false;
  const std::optional<std::uint64_t> tagged = Number(writer.tag);
  if (!tagged) return true;
  const std::optional<std::uint64_t> started = StartTicks("/proc/" + std::to_string(writer.pid) + "/stat");
  return !started || *started == *tagged;
}

}  // namespace quavel::files
