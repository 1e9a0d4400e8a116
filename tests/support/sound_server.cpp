// The private sound server; see sound_server.h.
#include "tests/support/sound_server.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "tests/support/virtual_display.h"

namespace quavel::test {

SoundServer::SoundServer() {
  // The child runs everything up to _exit and the parent goes on at the wait for the socket.
  pid_ = fork();
  if (pid_ == 0) {
    setenv("HOME", dir_.path().c_str(), 1);
    setenv("XDG_RUNTIME_DIR", dir_.path().c_str(), 1);
    if (!freopen((dir_ / "server.log").c_str(), "w", stderr)) _exit(126);
    const std::string socket = "module-native-protocol-unix auth-anonymous=1 socket=" + Socket();
    execl("/usr/bin/pulseaudio", "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "-L",
          "module-null-sink sink_name=RadioOut sink_properties=device.description=RadioOut", "-L", socket.c_str(),
          static_cast<char*>(nullptr));
    // Reached only when execl fails; _exit leaves the exit handlers and stdio buffers inherited
    // from the test process alone.
    _exit(127);
  }
  ready_ = WaitFor([&] { return std::filesystem::exists(Socket()); }, 20);
}

SoundServer::~SoundServer() {
  // After a failed fork pid_ is -1, and kill(-1) would signal every process the user may signal.
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    // Waits for the server to end before dir_, destroyed after this body, removes its folder.
    waitpid(pid_, nullptr, 0);
  }
}

}  // namespace quavel::test
