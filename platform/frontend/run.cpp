// The program's entry: the environment, the key script, the simulated PC with
// its interface device, the front end, and the run from StartUp to the end.
// Every exit path finishes the device, so a transmitted WAV is complete.
#include "platform/frontend/run.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>

#include "platform/device/audio_backends.h"
#include "platform/frontend/environment.h"
#include "platform/frontend/headless.h"
#include "platform/frontend/key_script.h"
#include "platform/frontend/script_keyboard.h"
#include "platform/frontend/wall_pacer.h"
#include "platform/frontend/window.h"
#include "platform/png_file.h"
#include "platform/program_end.h"
#include "shell/program.h"
#include "shell/screens.h"
#include "shell/startup.h"

namespace quavel {

namespace {

constexpr int kStatusRefused = 2;
constexpr int kStatusFailed = 1;

// Reads and parses the key script named by QUAVEL_KEYS; an error line on failure.
std::variant<std::vector<ScriptItem>, std::string> LoadKeyScript(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "QUAVEL_KEYS: cannot read the key script \"" + path + "\"";
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return "QUAVEL_KEYS: cannot read the key script \"" + path + "\"";
  auto parsed = ParseKeyScript(text.str());
  if (auto* error = std::get_if<ScriptError>(&parsed))
    return "QUAVEL_KEYS: " + path + ": " + Describe(*error);
  return std::get<std::vector<ScriptItem>>(std::move(parsed));
}

// True when both names are one existing file.
bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  return std::filesystem::equivalent(a, b, ec) && !ec;
}

// The audio ends of the device, made from the configuration.
struct AudioEnds {
  std::unique_ptr<ConverterSource> input;
  std::unique_ptr<ToneSink> output;
};

// Opens the recording (read only): done before anything is written.
std::variant<std::unique_ptr<ConverterSource>, std::string> OpenInput(const Config& config) {
  if (config.receive != ReceiveKind::File) return std::unique_ptr<ConverterSource>{};
  try {
    return OpenRecording(config.receivePath);
  } catch (const AudioError& error) {
    return "QUAVEL_RX: " + std::string(error.what());
  }
}

// Creates the output (the first file written) and completes the loopback.
std::variant<AudioEnds, std::string> OpenOutput(const Config& config, std::unique_ptr<ConverterSource> input) {
  std::unique_ptr<ToneSink> file;
  if (config.transmit == TransmitKind::File) {
    try {
      file = CreateWavOutput(config.transmitPath);
    } catch (const AudioError& error) {
      return "QUAVEL_TX: " + std::string(error.what());
    }
  }
  AudioEnds ends;
  switch (config.receive) {
    case ReceiveKind::File:
      ends.input = std::move(input);
      ends.output = file ? std::move(file) : MakeNoOutput();
      break;
    case ReceiveKind::Silence:
      ends.input = MakeSilence();
      ends.output = file ? std::move(file) : MakeNoOutput();
      break;
    case ReceiveKind::Loopback: {
      LoopbackPair pair = MakeLoopback(std::move(file));
      ends.input = std::move(pair.input);
      ends.output = std::move(pair.output);
      break;
    }
  }
  return ends;
}

// Takes the pacer away from the device when the front end that owns it
// goes out of scope, on every path.
class PacerDetach {
 public:
  explicit PacerDetach(InterfaceDevice& device) : device_(device) {}
  ~PacerDetach() { device_.SetPacer(nullptr); }
  PacerDetach(const PacerDetach&) = delete;
  PacerDetach& operator=(const PacerDetach&) = delete;

 private:
  InterfaceDevice& device_;
};

// StartUp, then the screens until the program ends; the exit status.
int RunProgram(Platform& pc, std::u32string_view commandTail) {
  Program program(pc);
  try {
    StartUp(program, commandTail);
    RunScreens(program, Screen::ProbeInterface);
    return 0;
  } catch (const ProgramEnd& end) {
    if (!end.message.empty()) std::cerr << end.message << '\n';
    return end.status;
  }
}

}  // namespace

int RunQuavel(int argc, char** argv) {
  auto parsed = ParseEnvironment(ProcessEnvironment);
  if (auto* error = std::get_if<EnvironmentError>(&parsed)) {
    std::cerr << error->line << '\n';
    return kStatusRefused;
  }
  const Config config = std::get<Config>(parsed);

  std::vector<ScriptItem> script;
  if (config.keysPath) {
    auto loaded = LoadKeyScript(*config.keysPath);
    if (auto* error = std::get_if<std::string>(&loaded)) {
      std::cerr << *error << '\n';
      return kStatusRefused;
    }
    script = std::get<std::vector<ScriptItem>>(std::move(loaded));
  }

  if (config.transmit == TransmitKind::File && config.receive == ReceiveKind::File &&
      SameFile(config.transmitPath, config.receivePath)) {
    std::cerr << "QUAVEL_TX: \"" << config.transmitPath
              << "\" is the recording of QUAVEL_RX; transmitted audio needs another file\n";
    return kStatusRefused;
  }
  auto input = OpenInput(config);
  if (auto* error = std::get_if<std::string>(&input)) {
    std::cerr << *error << '\n';
    return kStatusRefused;
  }

  auto banks = std::make_unique<Banks>();
  auto display = std::make_unique<Display>((*banks)[kFrameBank]);
  Ports ports;
  // The device is built only once the window is known to open (nothing is
  // written before every check has passed), so it is made in two steps.
  std::unique_ptr<InterfaceDevice> device;
  auto makeDevice = [&]() -> std::optional<std::string> {
    auto ends = OpenOutput(config, std::get<std::unique_ptr<ConverterSource>>(std::move(input)));
    if (auto* error = std::get_if<std::string>(&ends)) return *error;
    AudioEnds& audio = std::get<AudioEnds>(ends);
    device = std::make_unique<InterfaceDevice>(std::move(audio.input), std::move(audio.output));
    if (config.portBase) ports.Attach(*config.portBase, *device);
    // Every check has passed: the fallback note (if any) is the only line.
    if (config.note) std::cerr << *config.note << '\n';
    return std::nullopt;
  };
  const bool attached = config.portBase.has_value();
  const std::u32string commandTail = CommandTailOf(argc, argv);

  int status = kStatusFailed;
  try {
    if (config.frontEnd == FrontEndKind::Headless) {
      if (auto error = makeDevice()) {
        std::cerr << *error << '\n';
        return kStatusRefused;
      }
      ShiftedTimeOfDay timeOfDay;
      CountingSpeaker speaker;
      HeadlessWorld world(*display, *device, attached, timeOfDay,
                          [](const std::string& path, const RgbImage& image) { return WritePng(path, image); });
      ScriptKeyboard keyboard(std::move(script), world, ScriptRules{true, true});
      SteadyWallClock wall;
      WallClockPacer pacer(wall);
      DevicePacing pacing(*device, pacer, PacingPlan{false, config.pace == PaceKind::Realtime});
      const PacerDetach detach(*device);
      HeadlessHost host(keyboard, pacing);
      Platform pc{*banks, *display, keyboard, ports, timeOfDay, speaker, host};
      status = RunProgram(pc, commandTail);
    } else {
      auto opened =
          WindowFrontEnd::Open(*display, WindowSettings{config.pace == PaceKind::Realtime, std::move(script)});
      if (auto* error = std::get_if<std::string>(&opened)) {
        std::cerr << *error << '\n';
        return kStatusRefused;
      }
      auto window = std::get<std::unique_ptr<WindowFrontEnd>>(std::move(opened));
      if (auto error = makeDevice()) {
        std::cerr << *error << '\n';
        return kStatusRefused;
      }
      window->ConnectDevice(*device, attached);
      const PacerDetach detach(*device);
      Platform pc{*banks, *display, *window, ports, window->Clock(), *window, *window};
      status = RunProgram(pc, commandTail);
    }
  } catch (const std::exception& error) {
    std::cerr << "quavel: " << error.what() << '\n';
    status = kStatusFailed;
  } catch (const char* message) {
    std::cerr << "quavel: " << message << '\n';
    status = kStatusFailed;
  }
  if (device) device->Finish();
  return status;
}

}  // namespace quavel
