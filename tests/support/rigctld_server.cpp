/*
 * Runs a real rigctld as a child process and offers a byte-forwarding proxy to put in front of it.
 * Start picks a free port and Spawn forks the daemon there, counting it as up once the child
 * itself owns the listening socket and answers a PTT query. Queries and commands go through Ask,
 * each over a connection of its own, so Restart can put a new process on the same port without any
 * client state to repair here. The proxy does its forwarding on one thread, steered by two atomic
 * flags.
 */
#include "tests/support/rigctld_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "tests/support/needed_tool.h"

namespace quavel::test {

namespace {

constexpr const char* kMissing = "rigctld is not installed (Debian package libhamlib-utils)";

std::optional<std::string> FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/local/bin:/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    // An empty PATH entry stands for the current directory.
    const auto candidate = std::filesystem::path(dir.empty() ? "." : dir) / name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  if (access(("/usr/bin/" + name).c_str(), X_OK) == 0) return "/usr/bin/" + name;
  return std::nullopt;
}

// A loopback port nothing listens on now.
int FreePort() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  // The port stays 0 from the zeroed address, so the kernel chooses one. The socket is closed
  // before rigctld binds that port, so another process can take it in between; Start's retries
  // cover that.
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  close(s);
  return port;
}

int Connect(int port) {
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(s);
    return -1;
  }
  // Each recv gives up after two seconds without data, so Ask cannot hang on a frozen rigctld.
  timeval timeout{2, 0};
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  return s;
}

// True when process `pid` holds the socket listening on loopback `port`
// (another test's rigctld may have taken the port first).
bool ListensOn(pid_t pid, int port) {
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);  // the heading
  char wanted[16];
  // The table writes ports as four upper-case hex digits: port 4532 becomes ":11B4".
  std::snprintf(wanted, sizeof wanted, ":%04X", port);
  std::string inode;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, node;
    // The queue and timer pairs are joined by colons and read as one field each, which puts the
    // inode tenth. State 0A is a listening socket.
    fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> node;
    if (state == "0A" && local.size() > 5 && local.compare(local.size() - 5, 5, wanted) == 0) inode = node;
  }
  if (inode.empty()) return false;
  const std::string target = "socket:[" + inode + "]";
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    std::error_code linkError;
    if (std::filesystem::read_symlink(entry.path(), linkError).string() == target) return true;
  }
  return false;
}

}  // namespace

bool RigctldServer::Spawn(const std::string& binary) {
  const std::string portText = std::to_string(port_);
  pid_ = fork();
  if (pid_ < 0) return false;
  if (pid_ == 0) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    if (takesPtt_)
      execl(binary.c_str(), "rigctld", "-m", "1", "-P", "RIG", "-T", "127.0.0.1", "-t", portText.c_str(),
            static_cast<char*>(nullptr));
    else
      execl(binary.c_str(), "rigctld", "-m", "1", "-T", "127.0.0.1", "-t", portText.c_str(),
            static_cast<char*>(nullptr));
    // Reached only when execl failed. _exit leaves the parent's exit handlers and copied stream
    // buffers alone; the parent sees an ended child.
    _exit(127);
  }
  for (int wait = 0; wait < 300; ++wait) {
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;  // it ended (the port was taken)
      return false;
    }
    // Both tests are needed: another rigctld on this port could answer the query, and a listening
    // socket alone does not show that commands get replies.
    if (ListensOn(pid_, port_) && Keyed().has_value()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

std::unique_ptr<RigctldServer> RigctldServer::Start(std::string& whyNot, bool takesPtt) {
  const auto binary = FindOnPath("rigctld");
  if (!binary) {
    whyNot = kMissing;
    return nullptr;
  }
  for (int attempt = 0; attempt < 5; ++attempt) {
    // A failed attempt's server is destroyed at the end of its pass, which stops a child that is
    // still running.
    std::unique_ptr<RigctldServer> server(new RigctldServer(-1, FreePort(), takesPtt));
    if (server->Spawn(*binary)) return server;  // else another took the port: try another
  }
  whyNot = "rigctld did not start";
  return nullptr;
}

// The skip and fail macros return from this function alone and need it to be void, hence the rig
// handed back by reference.
void RigctldServer::StartForTest(std::unique_ptr<RigctldServer>& rig, bool takesPtt) {
  QUAVEL_NEED_TOOL(FindOnPath("rigctld").has_value(), kMissing);
  std::string whyNot;
  rig = Start(whyNot, takesPtt);
  if (!rig) GTEST_SKIP() << whyNot;
}

RigctldServer::~RigctldServer() { Stop(); }

void RigctldServer::Stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  for (int i = 0; i < 200 && waitpid(pid_, nullptr, WNOHANG) != pid_; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // waitpid gives 0 only while the child still runs. Once the loop has reaped it the call gives
  // -1, so no signal goes to a pid that may have been reused.
  if (waitpid(pid_, nullptr, WNOHANG) == 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  pid_ = -1;
}

bool RigctldServer::Restart() {
  Stop();
  const auto binary = FindOnPath("rigctld");
  for (int attempt = 0; binary && attempt < 50; ++attempt) {
    if (Spawn(*binary)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the port may be held a moment longer
  }
  return false;
}

// A refused connection, a timeout with nothing received and an empty first line all give nullopt.
std::optional<std::string> RigctldServer::Ask(const std::string& command) const {
  const int s = Connect(port_);
  if (s < 0) return std::nullopt;
  const std::string line = command + "\n";
  std::optional<std::string> reply;
  // MSG_NOSIGNAL turns a closed connection into a failed send instead of a SIGPIPE that would end
  // the test process.
  if (send(s, line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size())) {
    std::string text;
    char c = 0;
    while (recv(s, &c, 1, 0) == 1 && c != '\n') text += c;
    if (!text.empty()) reply = text;
  }
  close(s);
  return reply;
}

std::optional<bool> RigctldServer::Keyed() const {
  const auto reply = Ask("t");
  if (!reply || (*reply != "0" && *reply != "1")) return std::nullopt;
  return *reply == "1";
}

bool RigctldServer::SetKeyed(bool keyed) const {
  const auto reply = Ask(keyed ? "T 1" : "T 0");
  return reply && *reply == "RPRT 0";
}

bool RigctldServer::WaitFor(bool keyed, int ms) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    // An unanswered query is an empty optional, equal to neither true nor false, so a silent rig
    // never satisfies the wait for either state.
    if (Keyed() == keyed) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

StallingProxy::StallingProxy(int targetPort) : targetPort_(targetPort) {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener_, 8) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(listener_);
    // With -1 here Ready() is false, no thread starts and the destructor has nothing to close.
    listener_ = -1;
    return;
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { Serve(); });
}

StallingProxy::~StallingProxy() {
  done_ = true;
  // Joined before the listener is closed, because Serve polls it until it sees done_.
  if (thread_.joinable()) thread_.join();
  if (listener_ >= 0) close(listener_);
}

// Accepts clients and copies bytes between each and its own connection to
// the target, while not stalled; every socket stays open to the end.
void StallingProxy::Serve() {
  std::vector<std::pair<int, int>> pairs;  // client, target
  while (!done_) {
    std::vector<pollfd> fds{{listener_, POLLIN, 0}};
    // While stalled only the listener is polled: new clients are still accepted, but their bytes
    // wait unread in the kernel.
    if (!stalled_) {
      for (const auto& [client, target] : pairs) {
        fds.push_back({client, POLLIN, 0});
        fds.push_back({target, POLLIN, 0});
      }
    }
    // The 20 ms limit lets the loop notice done_ and stalled_ without any traffic.
    if (poll(fds.data(), fds.size(), 20) <= 0) continue;
    if (fds[0].revents & POLLIN) {
      const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      const int target = client >= 0 ? Connect(targetPort_) : -1;
      if (target >= 0) pairs.emplace_back(client, target);
      else if (client >= 0) close(client);
    }
    for (std::size_t i = 1; i < fds.size(); ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP)) || stalled_) continue;
      // After the listener come two entries per pair: indices 1 and 2 belong to pair 0, 3 and 4 to
      // pair 1. A pair accepted in this round sits at the end and leaves this mapping intact.
      auto& [client, target] = pairs[(i - 1) / 2];
      const int from = fds[i].fd;
      if (from != client && from != target) continue;  // closed in this round
      char chunk[512];
      const ssize_t n = recv(from, chunk, sizeof chunk, 0);
      if (n > 0) {
        send(from == client ? target : client, chunk, static_cast<std::size_t>(n), MSG_NOSIGNAL);
        continue;
      }
      close(client);  // one end has gone: so does the other
      close(target);
      // Marked now and erased after the loop, since removing a pair here would shift those the
      // remaining indices refer to.
      client = target = -1;
    }
    std::erase_if(pairs, [](const auto& pair) { return pair.first < 0; });
  }
  for (const auto& [client, target] : pairs) {
    close(client);
    close(target);
  }
}

}  // namespace quavel::test
