// The keyer process and the program's end of its socket; see ptt_keyer.h.
#include "platform/radio/ptt_keyer.h"

#include <fcntl.h>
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
#include <optional>
#include <thread>

#include "platform/radio/hamlib_calls.h"
#include "platform/wall_clock.h"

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
// The program's own unkey when the keyer is gone: opens tried, and the wait
// between them.
constexpr int kUnkeyHereOpens = 5;
constexpr std::chrono::milliseconds kUnkeyHereRetry{200};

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

// The rig library's calls: Keyer::Start loads it (refusing when it does not
// load) before anything below runs, in the keyer or in the program.
const HamlibCalls& Lib() { return HamlibLoaded(); }

// Hamlib's text for an error code, as one short line.
std::string HamlibError(int code) {
  std::string text = Lib().error(code);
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

void Reply(int fd, keyer::Reply kind, std::string_view argument = {}) { WriteAll(fd, keyer::Encode(kind, argument)); }

// The Hamlib rig of the keyer process: closed (once opened) and freed when
// it goes, on every way out.
class RigHandle {
 public:
  explicit RigHandle(int model) : rig_(Lib().init(static_cast<rig_model_t>(model))) {}
  ~RigHandle() {
    if (rig_ == nullptr) return;
    if (open_) Lib().close(rig_);
    Lib().cleanup(rig_);
  }
  RigHandle(const RigHandle&) = delete;
  RigHandle& operator=(const RigHandle&) = delete;

  explicit operator bool() const { return rig_ != nullptr; }
  RIG* get() const { return rig_; }
  int Open() {
    const int rc = Lib().open(rig_);
    open_ = rc == RIG_OK;
    return rc;
  }
  void Close() {
    if (open_) Lib().close(rig_);
    open_ = false;
  }

 private:
  RIG* rig_;
  bool open_ = false;
};

// A session of its own: the terminal's signals and a kill of the program's
// process group do not reach it. Only the socket stays open: the program's
// files, ports and terminal are not the keyer's.
void DetachFromProgram(int fd) {
  setsid();
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT}) signal(sig, SIG_IGN);
  const int null = open("/dev/null", O_RDWR);
  if (null >= 0) {
    for (int std : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) dup2(null, std);
  }
  if (fd > 3) close_range(3, static_cast<unsigned>(fd - 1), 0);
  close_range(static_cast<unsigned>(fd + 1), ~0U, 0);
}

// Configures and opens the rig; the one line saying why not.
std::optional<std::string> ConfigureAndOpen(RigHandle& rig, const RigSetup& setup) {
  if (!rig) return "Hamlib knows no rig model " + std::to_string(setup.model);
  if (!setup.device.empty() && access(setup.device.c_str(), F_OK) != 0 && errno == ENOENT)
    return setup.device + " does not exist";
  for (const auto& [name, value] : setup.conf) {
    const token_t token = Lib().tokenLookup(rig.get(), name.c_str());
    const int rc = token == RIG_CONF_END ? -RIG_EINVAL : Lib().setConf(rig.get(), token, value.c_str());
    if (rc != RIG_OK) return "Hamlib refuses " + name + " " + value + " for " + setup.what + " (" + HamlibError(rc) + ")";
  }
  const int opened = rig.Open();
  if (opened != RIG_OK) return "cannot open " + setup.what + " (" + HamlibError(opened) + ")";
  // Read-backs ask the rig, not Hamlib's memory of what was set.
  Lib().setCacheTimeoutMs(rig.get(), HAMLIB_CACHE_ALL, 0);
  return std::nullopt;
}

// Configures and opens the rig; false once the reply saying why not is sent.
bool OpenRig(int fd, RigHandle& rig, const RigSetup& setup) {
  if (const auto refused = ConfigureAndOpen(rig, setup)) {
    Reply(fd, keyer::Reply::Failed, *refused);
    return false;
  }
  Reply(fd, keyer::Reply::Opened);
  return true;
}

// The keyer process's record while it serves the program.
struct KeyerState {
  int fd;
  RigHandle& handle;
  RIG* rig;
  const std::string& what;
  std::chrono::milliseconds limit;  // the keyer's own time-out for a key-down
  bool keyed = false;
  bool uncertain = false;  // a command failed: the rig's state is not known
  bool lost = false;       // the connection to the rig is closed: open it anew first
  KeyerTime keyedSince{};
  std::optional<KeyerTime> releaseAt{};
  std::string buffer{};  // a partial request received
};

// What the rig reads back, asked again a few times while it disagrees with
// `expected` (a rig may take a moment to switch).
PttReadback ReadBack(const KeyerState& k, bool expected) {
  PttReadback read = PttReadback::Unknown;
  for (int attempt = 0; attempt < kReadbackAttempts; ++attempt) {
    if (attempt > 0) usleep(kReadbackRetryUs);
    ptt_t ptt = RIG_PTT_OFF;
    if (Lib().getPtt(k.rig, RIG_VFO_CURR, &ptt) != RIG_OK) return PttReadback::Unknown;
    read = ptt == RIG_PTT_OFF ? PttReadback::NotKeyed : PttReadback::Keyed;
    if ((read == PttReadback::Keyed) == expected) break;
  }
  return read;
}

// Opens the rig anew (its connection was lost: a rigctld restarted, a rig
// power-cycled) and says so; Hamlib's code for the open.
int Reconnect(KeyerState& k) {
  k.handle.Close();
  const int rc = k.handle.Open();
  k.lost = rc != RIG_OK;
  if (k.lost) return rc;
  Lib().setCacheTimeoutMs(k.rig, HAMLIB_CACHE_ALL, 0);
  Reply(k.fd, keyer::Reply::Told, "reconnected to " + k.what);
  return RIG_OK;
}

// Sets the PTT; a command that fails for a lost connection is tried once
// more on the rig opened anew.
int SetPtt(KeyerState& k, ptt_t ptt) {
  if (k.lost) {
    if (const int rc = Reconnect(k); rc != RIG_OK) return rc;
  }
  const int rc = Lib().setPtt(k.rig, RIG_VFO_CURR, ptt);
  if (rc != -RIG_EIO || Reconnect(k) != RIG_OK) return rc;
  return Lib().setPtt(k.rig, RIG_VFO_CURR, ptt);
}

// Unkeys and says so: `reply` Released (with the read-back) or TimedOut.
void Unkey(KeyerState& k, keyer::Reply reply) {
  const int rc = SetPtt(k, RIG_PTT_OFF);
  k.keyed = false;
  k.releaseAt.reset();
  k.uncertain = rc != RIG_OK;
  if (rc != RIG_OK) Reply(k.fd, keyer::Reply::Failed, "cannot unkey " + k.what + " (" + HamlibError(rc) + ")");
  else if (reply == keyer::Reply::Released) Reply(k.fd, reply, keyer::ReadbackArgument(ReadBack(k, false)));
  else Reply(k.fd, reply);
}

void Key(KeyerState& k, KeyerTime now) {
  k.releaseAt.reset();
  if (k.keyed) return;
  const int rc = SetPtt(k, RIG_PTT_ON);
  if (rc != RIG_OK) {
    k.uncertain = true;
    Reply(k.fd, keyer::Reply::Failed, "cannot key " + k.what + " (" + HamlibError(rc) + ")");
    return;
  }
  k.keyed = true;
  k.keyedSince = now;
  Reply(k.fd, keyer::Reply::Keyed, keyer::ReadbackArgument(ReadBack(k, true)));
}

// Carries out one request line (one no form matches is ignored).
void Serve(KeyerState& k, std::string_view line, KeyerTime now) {
  const auto request = keyer::DecodeRequest(line);
  if (!request) return;
  switch (request->kind) {
    case keyer::Request::Key: Key(k, now); break;
    case keyer::Request::Release:
      if (k.keyed) k.releaseAt = now + std::chrono::milliseconds(keyer::MillisecondsOf(request->argument));
      break;
    case keyer::Request::ForceOff: Unkey(k, keyer::Reply::Released); break;
  }
}

// How long the keyer may wait for a request: until a due release or the
// time-out, for ever (-1) when neither is pending.
int WaitMs(const KeyerState& k, KeyerTime now) {
  int timeout = -1;
  if (k.releaseAt) timeout = PollTimeoutMs(*k.releaseAt, now);
  if (k.keyed) {
    const int untilLimit = PollTimeoutMs(k.keyedSince + k.limit, now);
    timeout = timeout < 0 ? untilLimit : std::min(timeout, untilLimit);
  }
  return timeout;
}

enum class Intake : std::uint8_t { Served, Interrupted, ProgramGone };

// Reads what has arrived and serves each whole request in it.
Intake TakeRequests(KeyerState& k, KeyerTime now) {
  char chunk[256];
  const ssize_t n = read(k.fd, chunk, sizeof chunk);
  if (n < 0 && errno == EINTR) return Intake::Interrupted;
  if (n <= 0) return Intake::ProgramGone;
  k.buffer.append(chunk, static_cast<std::size_t>(n));
  for (std::size_t end; (end = k.buffer.find('\n')) != std::string::npos; k.buffer.erase(0, end + 1))
    Serve(k, std::string_view(k.buffer).substr(0, end), now);
  return Intake::Served;
}

// Serves requests until the program's end of the socket closes, then
// unkeys what the program left keyed.
void ServeUntilProgramGone(KeyerState& k) {
  for (;;) {
    pollfd p{k.fd, POLLIN, 0};
    const int ready = poll(&p, 1, WaitMs(k, KeyerNow()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready > 0) {
      const Intake intake = TakeRequests(k, KeyerNow());
      if (intake == Intake::Interrupted) continue;
      if (intake == Intake::ProgramGone) {
        if (k.keyed || k.uncertain) SetPtt(k, RIG_PTT_OFF);
        return;
      }
    }
    const KeyerTime now = KeyerNow();
    if (k.keyed && k.releaseAt && now >= *k.releaseAt) Unkey(k, keyer::Reply::Released);
    if (k.keyed && now - k.keyedSince >= k.limit) Unkey(k, keyer::Reply::TimedOut);
  }
}

// The keyer's life with the rig open; its exit status.
int RunKeyer(int fd, const RigSetup& setup, DeviceTime wallLimit) {
  Lib().setDebug(RIG_DEBUG_NONE);
  RigHandle rig(setup.model);
  if (!OpenRig(fd, rig, setup)) return 1;
  KeyerState state{
      .fd = fd,
      .handle = rig,
      .rig = rig.get(),
      .what = setup.what,
      .limit = std::chrono::duration_cast<std::chrono::milliseconds>(WallSpan(wallLimit)) + kKeyerLimitGrace,
  };
  ServeUntilProgramGone(state);
  return 0;
}

// The keyer process: opens the rig, then keys and unkeys as told until the
// program's end of the socket closes. Never returns.
[[noreturn]] void KeyerMain(int fd, const RigSetup& setup, DeviceTime wallLimit) {
  DetachFromProgram(fd);
  _exit(RunKeyer(fd, setup, wallLimit));
}

// The program's own unkey when the keyer is gone: the rig opened in this
// process, PTT off, read back, closed. The line saying what came of it.
KeyerNote UnkeyHere(const RigSetup& setup) {
  Lib().setDebug(RIG_DEBUG_NONE);
  // A rig server may take a moment over the keyer's connection that has
  // just been cut: the open is tried a few times within a second.
  std::optional<RigHandle> rig;
  std::optional<std::string> refused;
  for (int attempt = 0; attempt < kUnkeyHereOpens; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(kUnkeyHereRetry);
    rig.emplace(setup.model);
    refused = ConfigureAndOpen(*rig, setup);
    if (!refused) break;
  }
  std::string why;
  if (refused) why = *refused;
  else if (const int rc = Lib().setPtt(rig->get(), RIG_VFO_CURR, RIG_PTT_OFF); rc != RIG_OK) why = HamlibError(rc);
  if (why.empty()) {
    ptt_t ptt = RIG_PTT_ON;
    const bool read = Lib().getPtt(rig->get(), RIG_VFO_CURR, &ptt) == RIG_OK;
    if (!read || ptt == RIG_PTT_OFF)
      return KeyerNote{KeyerNote::Kind::Gone, read ? PttReadback::NotKeyed : PttReadback::Unknown,
                       "the keyer has ended; the program has unkeyed " + setup.what};
    why = "it reports it is still keyed";
  }
  return KeyerNote{KeyerNote::Kind::Gone, PttReadback::Unknown,
                   "the keyer has ended; cannot unkey " + setup.what + " (" + why + ")"};
}

// The note a reply line gives; a line no reply matches is a failure that
// shows the line itself.
KeyerNote NoteOf(const std::string& line) {
  const auto reply = keyer::DecodeReply(line);
  if (!reply) return KeyerNote{KeyerNote::Kind::Failed, PttReadback::Unknown, line};
  switch (reply->kind) {
    case keyer::Reply::Keyed: return KeyerNote{KeyerNote::Kind::Keyed, keyer::ReadbackOf(reply->argument), {}};
    case keyer::Reply::Released: return KeyerNote{KeyerNote::Kind::Released, keyer::ReadbackOf(reply->argument), {}};
    case keyer::Reply::TimedOut: return KeyerNote{KeyerNote::Kind::TimedOut, PttReadback::Unknown, {}};
    case keyer::Reply::Failed: return KeyerNote{KeyerNote::Kind::Failed, PttReadback::Unknown, reply->argument};
    case keyer::Reply::Told: return KeyerNote{KeyerNote::Kind::Told, PttReadback::Unknown, reply->argument};
    case keyer::Reply::Opened: break;  // only ever the first line
  }
  return KeyerNote{KeyerNote::Kind::Failed, PttReadback::Unknown, line};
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
  // Loaded here, before the fork, so that the keyer process has it as well.
  if (std::string why; Hamlib(why) == nullptr) return Refusal{"QUAVEL_PTT: " + why};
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
  std::unique_ptr<Keyer> keyer(new Keyer(pair[0], pid, rig));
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
  const auto opening = keyer::DecodeReply(first);
  if (opening && opening->kind == keyer::Reply::Opened) {
    keyer->pending_ = reply.substr(first.size() + 1);
    return keyer;
  }
  if (opening && opening->kind == keyer::Reply::Failed) return Refusal{"QUAVEL_PTT: " + opening->argument};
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

void Keyer::Send(keyer::Request request, std::string_view argument) {
  if (fd_ < 0) return;
  WriteAll(fd_, keyer::Encode(request, argument));
}

void Keyer::Key() { Send(keyer::Request::Key); }

void Keyer::Release(std::int64_t afterMs) {
  Send(keyer::Request::Release, std::to_string(std::max<std::int64_t>(0, afterMs)));
}

void Keyer::ForceOff() {
  if (fd_ < 0) {
    queued_.push_back(UnkeyHere(setup_));  // the keyer is gone: unkey here again
    return;
  }
  Send(keyer::Request::ForceOff);
}

std::vector<KeyerNote> Keyer::TakeNotes(int waitMs) {
  std::vector<KeyerNote> notes = std::move(queued_);
  queued_.clear();
  const KeyerTime deadline = KeyerNow() + std::chrono::milliseconds(waitMs);
  for (bool first = true; fd_ >= 0; first = false) {
    const std::size_t end = pending_.find('\n');
    if (end != std::string::npos) {
      const std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      notes.push_back(NoteOf(line));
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
      notes.push_back(UnkeyHere(setup_));
      break;
    }
    pending_.append(chunk, static_cast<std::size_t>(n));
  }
  return notes;
}

}  // namespace quavel
