// quavel-monitor: unattended reception of every picture in an audio stream,
// over the operator program's own engine, device model and picture files.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/common/settings_file.h"
#include "app/monitor/audio_input.h"
#include "app/monitor/monitor_options.h"
#include "app/monitor/monitor_run.h"
#include "platform/device/audio_backends.h"
#include "platform/fifo_wait.h"
#include "platform/terminal_text.h"

namespace {

// Set by SIGINT and SIGTERM: the picture in progress is saved as far as it
// came, then the run ends.
std::atomic<bool> stopAsked{false};

// Also puts /dev/null under standard input: a read of the audio stream that
// is waiting there (the input library retries interrupted reads) then ends,
// and the picture in progress is saved at once. Only async-signal-safe calls.
void AskStop(int) {
  stopAsked.store(true);
  const int saved = errno;
  const int null = open("/dev/null", O_RDONLY);
  if (null >= 0) {
    dup2(null, STDIN_FILENO);
    close(null);
  }
  errno = saved;
}

void CatchStopSignals() {
  struct sigaction action {};
  action.sa_handler = AskStop;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no restart: a blocking read of standard input returns
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  // A log reader that goes away (quavel-monitor ... | head) must not end
  // the reception; the log's writes then fail quietly.
  signal(SIGPIPE, SIG_IGN);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace quavel::monitor;
  const quavel::EscapedLines escaped(std::cerr);  // messages quote file names and values as given
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  auto parsed = ParseMonitorOptions(arguments);
  if (auto* error = std::get_if<std::string>(&parsed)) {
    // One line, whatever the value refused holds.
    std::cerr << "quavel-monitor: " << quavel::EscapeControls(*error) << '\n';
    return kExitUsage;
  }
  const MonitorOptions options = std::get<MonitorOptions>(parsed);
  if (options.help) {
    std::cout << MonitorUsage();
    return kExitOk;
  }
  // The settings file, under the environment: QUAVEL_AUDIO_IN for the sound
  // card, and what the hooks inherit.
  const auto settings = quavel::ReadProcessSettings();
  if (const auto* refused = std::get_if<quavel::Refusal>(&settings)) {
    std::cerr << "quavel-monitor: " << quavel::EscapeControls(refused->line) << '\n';
    return kExitUsage;
  }
  quavel::ApplySettings(std::get<quavel::Settings>(settings));
  if (const auto refusal = OutFolderRefusal(options.outDir)) {
    std::cerr << "quavel-monitor: " << quavel::EscapeControls(*refusal) << '\n';
    return kExitUsage;
  }
  CatchStopSignals();
  try {
    std::unique_ptr<AudioInput> input;
    if (options.input == "soundcard") {
      const char* device = std::getenv("QUAVEL_AUDIO_IN");
      input = std::make_unique<AudioInput>(device ? device : "", stopAsked);
    } else {
      // A FIFO's open waits for its writer; the wait is told.
      const quavel::FifoWait wait(options.input == "-" ? "" : options.input, quavel::FifoWait::End::Reading,
                                  "quavel-monitor");
      input = std::make_unique<AudioInput>(options.input);
    }
    return RunMonitor(options, *input, std::cout, std::cerr, stopAsked);
  } catch (const quavel::AudioError& error) {
    std::cerr << "quavel-monitor: " << error.what() << '\n';
    return kExitUsage;
  } catch (const std::exception& error) {
    std::cerr << "quavel-monitor: " << error.what() << '\n';
    return kExitSaveFailed;
  }
}
