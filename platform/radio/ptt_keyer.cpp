// The keyer process and the program's end of its socket; see ptt_keyer.h.
#include "platform/radio/ptt_keyer.h"

#include <fcntl.h>
#include <hamlib/rig.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "platform/device/wall_clock.h"

namespace quavel {

namespace {

// How long the program waits for the keyer to open the rig (a CAT rig that
// does not answer costs Hamlib's timeouts and retries).
constexpr std::chrono::milliseconds kOpenWait{20'000};
// How long the program waits at its end for the keyer to unkey and exit.
constexpr std::chrono::milliseconds kExitWait{2'000};
// A read-back that disagrees is asked again this often, this far apart.
constexpr int kReadbackAttempts = 3;
constexpr useconds_t kReadbackRetryUs = 50'000;
// The keyer's own time-out stands this far behind the program's.
constexpr std::chrono::milliseconds kKeyerLimitGrace{1'000};

// Both ends count wall time in whole milliseconds, the unit of poll() and of
// the release command.
using KeyerTime = std::chrono::time_point<std::chrono::steady_clock, std::chrono::milliseconds>;

KeyerTime KeyerNow() {
  return std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now());
}

// The poll() time-out that ends at `deadline`: 0 once it has passed.
int PollTimeoutMs(KeyerTime deadline, KeyerTime now) {
  return static_cast<int>(std::max<std::int64_t>(0, (deadline - now).count()));
}

// Hamlib's text for an error code, as one short line.
std::string HamlibError(int code) {
  std::string text = rigerror2(code);
  text = text.substr(0, text.find('\n'));
  while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '.')) text.pop_back();
  return text.empty() ? "error " + std::to_string(code) : text;
}

void WriteAll(int fd, std::string line) {
  line += '\n';
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = send(fd, line.data() + done, line.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// The keyer process: opens the rig, then keys and unkeys as told until the
// program's end of the socket closes. Never returns.
[[noreturn]] void KeyerMain(int fd, const RigSetup& setup, DeviceTime wallLimit) {
  // A session of its own: the terminal's signals and a kill of the
  // program's process group do not reach it.
  setsid();
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT}) signal(sig, SIG_IGN);
  // Only the socket stays open: the program's files, ports and terminal are not the keyer's.
  const int null = open("/dev/null", O_RDWR);
  if (null >= 0) {
    for (int std : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) dup2(null, std);
  }
  if (fd > 3) close_range(3, static_cast<unsigned>(fd - 1), 0);
  close_range(static_cast<unsigned>(fd + 1), ~0U, 0);

  rig_set_debug(RIG_DEBUG_NONE);
  RIG* rig = rig_init(static_cast<rig_model_t>(setup.model));
  if (rig == nullptr) {
    WriteAll(fd, "E Hamlib knows no rig model " + std::to_string(setup.model));
    _exit(1);
  }
  for (const auto& [name, value] : setup.conf) {
    const token_t token = rig_token_lookup(rig, name.c_str());
    const int rc = token == RIG_CONF_END ? -RIG_EINVAL : rig_set_conf(rig, token, value.c_str());
    if (rc != RIG_OK) {
      WriteAll(fd, "E Hamlib refuses " + name + " " + value + " for " + setup.what + " (" + HamlibError(rc) + ")");
      rig_cleanup(rig);
      _exit(1);
    }
  }
  const int opened = rig_open(rig);
  if (opened != RIG_OK) {
    WriteAll(fd, "E cannot open " + setup.what + " (" + HamlibError(opened) + ")");
    rig_cleanup(rig);
    _exit(1);
  }
  // Read-backs ask the rig, not Hamlib's memory of what was set.
  rig_set_cache_timeout_ms(rig, HAMLIB_CACHE_ALL, 0);
  WriteAll(fd, "OK");

  // What the rig reads back, asked again a few times while it disagrees
  // with `expected` (a rig may take a moment to switch).
  const auto readback = [&](bool expected) {
    char read = '?';
    for (int attempt = 0; attempt < kReadbackAttempts; ++attempt) {
      if (attempt > 0) usleep(kReadbackRetryUs);
      ptt_t ptt = RIG_PTT_OFF;
      if (rig_get_ptt(rig, RIG_VFO_CURR, &ptt) != RIG_OK) return '?';
      read = ptt == RIG_PTT_OFF ? '0' : '1';
      if ((read == '1') == expected) break;
    }
    return read;
  };
  bool keyed = false;
  bool uncertain = false;  // a command failed: the rig's state is not known
  KeyerTime keyedSince{};
  std::optional<KeyerTime> releaseAt;
  const std::chrono::milliseconds limit =
      std::chrono::duration_cast<std::chrono::milliseconds>(WallSpan(wallLimit)) + kKeyerLimitGrace;
  const auto unkey = [&](const char* reply) {
    const int rc = rig_set_ptt(rig, RIG_VFO_CURR, RIG_PTT_OFF);
    keyed = false;
    releaseAt.reset();
    uncertain = rc != RIG_OK;
    if (rc != RIG_OK) WriteAll(fd, "E cannot unkey " + setup.what + " (" + HamlibError(rc) + ")");
    else WriteAll(fd, std::string(reply) + (reply[0] == 'R' ? std::string(" ") + readback(false) : ""));
  };
  std::string buffer;
  for (;;) {
    KeyerTime now = KeyerNow();
    int timeout = -1;
    if (releaseAt) timeout = PollTimeoutMs(*releaseAt, now);
    if (keyed) {
      const int untilLimit = PollTimeoutMs(keyedSince + limit, now);
      timeout = timeout < 0 ? untilLimit : std::min(timeout, untilLimit);
    }
    pollfd p{fd, POLLIN, 0};
    const int ready = poll(&p, 1, timeout);
    if (ready < 0 && errno == EINTR) continue;
    now = KeyerNow();
    if (ready > 0) {
      char chunk[256];
      const ssize_t n = read(fd, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {  // the program has gone: unkey what it left keyed
        if (keyed || uncertain) rig_set_ptt(rig, RIG_VFO_CURR, RIG_PTT_OFF);
        rig_close(rig);
        rig_cleanup(rig);
        _exit(0);
      }
      buffer.append(chunk, static_cast<std::size_t>(n));
      for (std::size_t end; (end = buffer.find('\n')) != std::string::npos; buffer.erase(0, end + 1)) {
        const std::string line = buffer.substr(0, end);
        if (line == "K") {
          releaseAt.reset();
          if (keyed) continue;
          const int rc = rig_set_ptt(rig, RIG_VFO_CURR, RIG_PTT_ON);
          if (rc != RIG_OK) {
            uncertain = true;
            WriteAll(fd, "E cannot key " + setup.what + " (" + HamlibError(rc) + ")");
            continue;
          }
          keyed = true;
          keyedSince = now;
          WriteAll(fd, std::string("K ") + readback(true));
        } else if (line.starts_with("U ")) {
          if (keyed) releaseAt = now + std::chrono::milliseconds(std::max(0L, std::atol(line.c_str() + 2)));
        } else if (line == "O") {
          unkey("R");
        }
      }
    }
    now = KeyerNow();
    if (keyed && releaseAt && now >= *releaseAt) unkey("R");
    if (keyed && now - keyedSince >= limit) unkey("T");
  }
}

PttReadback ReadbackOf(char c) {
  return c == '1' ? PttReadback::Keyed : c == '0' ? PttReadback::NotKeyed : PttReadback::Unknown;
}

}  // namespace

std::string Describe(PttReadback readback) {
  switch (readback) {
    case PttReadback::Keyed: return "keyed";
    case PttReadback::NotKeyed: return "not keyed";
    case PttReadback::Unknown: break;
  }
  return "cannot tell";
}

StartResult<std::unique_ptr<Keyer>> Keyer::Start(const RigSetup& rig, DeviceTime wallLimit) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
    return Refusal{"QUAVEL_PTT: cannot start the keyer (" + std::string(std::strerror(errno)) + ")"};
  const pid_t pid = fork();
  if (pid < 0) {
    close(pair[0]);
    close(pair[1]);
    return Refusal{"QUAVEL_PTT: cannot start the keyer (" + std::string(std::strerror(errno)) + ")"};
  }
  if (pid == 0) {
    close(pair[0]);
    KeyerMain(pair[1], rig, wallLimit);
  }
  close(pair[1]);
  std::unique_ptr<Keyer> keyer(new Keyer(pair[0], pid));
  // The keyer's first line: "OK", or why the rig does not open.
  const KeyerTime deadline = KeyerNow() + kOpenWait;
  std::string reply;
  while (reply.find('\n') == std::string::npos) {
    pollfd p{keyer->fd_, POLLIN, 0};
    const int ready = poll(&p, 1, PollTimeoutMs(deadline, KeyerNow()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0)
      return Refusal{"QUAVEL_PTT: " + rig.what + " did not answer within " +
                     std::to_string(std::chrono::duration_cast<std::chrono::seconds>(kOpenWait).count()) + " s"};
    char chunk[256];
    const ssize_t n = read(keyer->fd_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    reply.append(chunk, static_cast<std::size_t>(n));
  }
  const std::string first = reply.substr(0, reply.find('\n'));
  if (first == "OK") {
    keyer->pending_ = reply.substr(first.size() + 1);
    return keyer;
  }
  if (first.starts_with("E ")) return Refusal{"QUAVEL_PTT: " + first.substr(2)};
  return Refusal{"QUAVEL_PTT: the keyer for " + rig.what + " ended without opening it"};
}

Keyer::~Keyer() {
  if (fd_ >= 0) close(fd_);  // the keyer unkeys and exits
  const KeyerTime deadline = KeyerNow() + kExitWait;
  while (pid_ > 0) {
    const pid_t done = waitpid(pid_, nullptr, WNOHANG);
    if (done == pid_ || (done < 0 && errno != EINTR) || KeyerNow() >= deadline) break;
    usleep(2000);
  }
}

void Keyer::Send(const std::string& line) {
  if (fd_ < 0) return;
  WriteAll(fd_, line);
}

void Keyer::Key() { Send("K"); }

void Keyer::Release(std::int64_t afterMs) { Send("U " + std::to_string(std::max<std::int64_t>(0, afterMs))); }

void Keyer::ForceOff() { Send("O"); }

std::vector<KeyerNote> Keyer::TakeNotes(int waitMs) {
  std::vector<KeyerNote> notes;
  const KeyerTime deadline = KeyerNow() + std::chrono::milliseconds(waitMs);
  for (bool first = true; fd_ >= 0; first = false) {
    const std::size_t end = pending_.find('\n');
    if (end != std::string::npos) {
      const std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      KeyerNote note;
      if (line.size() >= 3 && (line[0] == 'K' || line[0] == 'R')) {
        note.kind = line[0] == 'K' ? KeyerNote::Kind::Keyed : KeyerNote::Kind::Released;
        note.readback = ReadbackOf(line[2]);
      } else if (line == "T") {
        note.kind = KeyerNote::Kind::TimedOut;
      } else {
        note.kind = KeyerNote::Kind::Failed;
        note.text = line.starts_with("E ") ? line.substr(2) : line;
      }
      notes.push_back(std::move(note));
      continue;
    }
    const int left = notes.empty() ? PollTimeoutMs(deadline, KeyerNow()) : 0;
    pollfd p{fd_, POLLIN, 0};
    const int ready = poll(&p, 1, first || notes.empty() ? left : 0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char chunk[256];
    const ssize_t n = read(fd_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      close(fd_);
      fd_ = -1;
      notes.push_back(KeyerNote{KeyerNote::Kind::Failed, PttReadback::Unknown, "the keyer has ended"});
      break;
    }
    pending_.append(chunk, static_cast<std::size_t>(n));
  }
  return notes;
}

}  // namespace quavel
