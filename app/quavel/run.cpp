// The program's entry: the environment, the key script, the simulated PC with
// its interface device, the front end, and the run from StartUp to the end.
// Every exit path finishes the device, so a transmitted WAV is complete and
// the sound card has played out what was queued; a real port is left silent.
#include "app/quavel/run.h"

#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>

#include "app/common/device_names.h"
#include "app/common/environment.h"
#include "app/common/ptt_environment.h"
#include "app/common/settings_file.h"
#include "app/quavel/ptt_run.h"
#include "app/quavel/run_statistics.h"
#include "console/program.h"
#include "console/screens.h"
#include "platform/commit_journal.h"
#include "platform/device/audio_backends.h"
#include "platform/device/live_window.h"
#include "platform/device/soundcard.h"
#include "platform/device/tape.h"
#include "platform/fifo_wait.h"
#include "platform/frontend/headless.h"
#include "platform/frontend/key_script.h"
#include "platform/frontend/key_script_file.h"
#include "platform/frontend/message_box.h"
#include "platform/frontend/script_keyboard.h"
#include "platform/frontend/wall_pacer.h"
#include "platform/frontend/window.h"
#include "platform/interface_registers.h"
#include "platform/png_file.h"
#include "platform/program_end.h"
#include "platform/radio/parport_kernel.h"
#include "platform/radio/ppdev_port.h"
#include "platform/radio/transmit_signals.h"
#include "platform/terminal_text.h"
#include "platform/utf8.h"
#include "shell/screen_loop.h"
#include "shell/startup.h"

namespace quavel {

namespace {

constexpr int kStatusRefused = 2;
constexpr int kStatusFailed = 1;

// True when both names are one existing file.
bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  return std::filesystem::equivalent(a, b, ec) && !ec;
}

// The audio ends of the device, made from the configuration.
struct AudioEnds {
  std::unique_ptr<ConverterSource> input;
  std::unique_ptr<ToneSink> output;
  std::shared_ptr<SoundCardStream> live;  // the sound card's stream, when one end is live
  bool noInterface = false;               // a sound card asked for by name did not open
  std::optional<std::string> line;        // the one line about the sound card, if any
};

// Opens the recording as a tape (read only): done before anything is written.
StartResult<std::unique_ptr<ConverterSource>> OpenInput(const Config& config) {
  if (config.receive != ReceiveKind::File) return std::unique_ptr<ConverterSource>{};
  try {
    const FifoWait wait(config.receivePath, FifoWait::End::Reading, "QUAVEL_RX");
    auto tape = OpenTape(config.receivePath, config.receiveStartSeconds);
    if (tape->Start().Nanoseconds() > 0 && tape->Length() && tape->Start() >= *tape->Length())
      return Refusal{"QUAVEL_RX_START: " + MinutesSeconds(tape->Start()) + " is not inside " + config.receivePath +
                     " (" + MinutesSeconds(*tape->Length()) + " long)"};
    return std::unique_ptr<ConverterSource>(std::move(tape));
  } catch (const AudioError& error) {
    return Refusal{"QUAVEL_RX: " + std::string(error.what())};
  }
}

// What a defaulted end falls back to, as the end of the note.
std::string FallbackText(bool capture, bool playback) {
  if (capture && playback) return "received audio is silence, transmitted audio goes nowhere";
  return capture ? "received audio is silence" : "transmitted audio goes nowhere";
}

// Opens the sound card ends the configuration asks for. A card left to its
// default that does not open falls back (one note); one asked for by name
// that does not open leaves no interface (one line). When both kinds are
// asked for, the named ends are tried alone before giving up.
AudioEnds OpenCard(const Config& config) {
  AudioEnds ends;
  const bool wantCapture = config.receive == ReceiveKind::SoundCard;
  const bool wantPlayback = config.transmit == TransmitKind::SoundCard;
  if (!wantCapture && !wantPlayback) return ends;
  auto open = [&](bool capture, bool playback) {
    SoundCardEnds card = OpenSoundCard(SoundCardRequest{capture, playback, config.audioIn, config.audioOut});
    ends.input = std::move(card.input);
    ends.output = std::move(card.output);
    ends.live = std::move(card.stream);
  };
  const bool namedCapture = wantCapture && !config.receiveDefaulted;
  const bool namedPlayback = wantPlayback && !config.transmitDefaulted;
  try {
    open(wantCapture, wantPlayback);
    return ends;
  } catch (const AudioError& error) {
    if (!namedCapture && !namedPlayback) {
      ends.line = "quavel: " + std::string(error.what()) + "; " + FallbackText(wantCapture, wantPlayback);
      return ends;
    }
    if (namedCapture == wantCapture && namedPlayback == wantPlayback) {
      ends.noInterface = true;
      ends.line = "quavel: " + std::string(error.what()) + "; no interface answers";
      return ends;
    }
    try {
      open(namedCapture, namedPlayback);
      ends.line = "quavel: " + std::string(error.what()) + "; " +
                  FallbackText(wantCapture && !namedCapture, wantPlayback && !namedPlayback);
    } catch (const AudioError& named) {
      ends.noInterface = true;
      ends.line = "quavel: " + std::string(named.what()) + "; no interface answers";
    }
    return ends;
  }
}

// Creates the output (the first file written) and completes the loopback.
StartResult<AudioEnds> OpenOutput(const Config& config, std::unique_ptr<ConverterSource> input) {
  AudioEnds ends = OpenCard(config);
  if (ends.noInterface) {
    ends.input = MakeSilence();
    ends.output = MakeNoOutput();
    return ends;
  }
  std::unique_ptr<ToneSink> sink = std::move(ends.output);  // the card's playback, if it opened
  if (config.transmit == TransmitKind::File) {
    try {
      const FifoWait wait(config.transmitPath, FifoWait::End::Writing, "QUAVEL_TX");
      sink = CreateWavOutput(config.transmitPath);
    } catch (const AudioError& error) {
      return Refusal{"QUAVEL_TX: " + std::string(error.what())};
    }
  }
  switch (config.receive) {
    case ReceiveKind::File: ends.input = std::move(input); break;
    case ReceiveKind::SoundCard:
      if (!ends.input) ends.input = MakeSilence();  // fell back
      break;
    case ReceiveKind::Silence: ends.input = MakeSilence(); break;
    case ReceiveKind::Loopback: {
      LoopbackPair pair = MakeLoopback(std::move(sink));
      ends.input = std::move(pair.input);
      sink = std::move(pair.output);
      break;
    }
  }
  ends.output = sink ? std::move(sink) : MakeNoOutput();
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

// The station label as the window's title shows it: cleaned as StartUp
// cleans it, trailing blanks dropped.
std::string TitleLabel(std::u32string_view commandTail) {
  std::string label;
  for (char32_t c : CleanStationLabel(commandTail)) AppendUtf8(label, c);
  while (!label.empty() && label.back() == ' ') label.pop_back();
  return label;
}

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

// What the run is made of, read and opened before anything is written.
struct RunInputs {
  Config config;
  std::vector<ScriptItem> script;
  std::shared_ptr<KeyScriptStream> scriptStream;  // or the stream its items come from
  std::unique_ptr<ConverterSource> recording;     // QUAVEL_RX a file: opened read-only
  std::unique_ptr<PpdevPort> realPort;            // QUAVEL_PORT a device: opened and claimed
  std::optional<DeviceTime> recordingLength;      // of the recording, when its file says
  PttSettings ptt;                                // QUAVEL_PTT and its times
};

// The environment, the key script, the recording and a real port; the first
// one that cannot be used refuses the run.
StartResult<RunInputs> ReadInputs() {
  auto parsed = ParseEnvironment(ProcessEnvironment);
  if (auto* refused = std::get_if<Refusal>(&parsed)) return *refused;
  RunInputs in;
  in.config = std::get<Config>(std::move(parsed));
  const Config& config = in.config;
  auto ptt = ParsePttEnvironment(ProcessEnvironment);
  if (auto* refused = std::get_if<Refusal>(&ptt)) return *refused;
  in.ptt = std::get<PttSettings>(std::move(ptt));

  if (config.keysPath) {
    auto loaded = OpenKeyScript(*config.keysPath);
    if (auto* refused = std::get_if<Refusal>(&loaded)) return *refused;
    in.script = std::move(std::get<KeyScript>(loaded).items);
    in.scriptStream = std::get<KeyScript>(loaded).stream;
  }

  if (config.transmit == TransmitKind::File && config.receive == ReceiveKind::File &&
      SameFile(config.transmitPath, config.receivePath)) {
    return Refusal{"QUAVEL_TX: \"" + config.transmitPath +
                   "\" is the recording of QUAVEL_RX; transmitted audio needs another file"};
  }
  auto input = OpenInput(config);
  if (auto* refused = std::get_if<Refusal>(&input)) return *refused;
  in.recording = std::get<std::unique_ptr<ConverterSource>>(std::move(input));

  if (const auto* tape = dynamic_cast<const TapeSource*>(in.recording.get())) in.recordingLength = tape->Length();

  if (auto checked = CheckNamedDevices(config); auto* refused = std::get_if<Refusal>(&checked)) return *refused;

  // The real interface on a parallel port: opened and claimed now, so a node
  // that cannot be used is refused before anything is written.
  if (config.portDevice) {
    auto opened = OpenPpdevPort(*config.portDevice, MakeLinuxParportKernel());
    if (auto* refused = std::get_if<Refusal>(&opened)) return *refused;
    in.realPort = std::get<std::unique_ptr<PpdevPort>>(std::move(opened));
  }
  return in;
}

// The simulated PC of one run. The device is built only once the front end is
// known to open (nothing is written before every check has passed), so it is
// made apart from the rest (MakeDevice).
struct Run {
  Run(RunInputs inputs, std::u32string tail) : in(std::move(inputs)), commandTail(std::move(tail)) {}
  RunInputs in;
  // The keying outlives the device and the ports that reach it.
  std::unique_ptr<RunKeying> keying = std::make_unique<RunKeying>(in.ptt);
  std::unique_ptr<Banks> banks = std::make_unique<Banks>();
  std::unique_ptr<Display> display = std::make_unique<Display>((*banks)[kFrameBank]);
  Ports ports;
  std::unique_ptr<InterfaceDevice> device;
  const TapeSource* tape = nullptr;  // the device's input when it is the recording as a tape
  std::shared_ptr<SoundCardStream> liveStream;
  bool attached = false;                    // the device answers at the configured port
  std::optional<std::string> audioProblem;  // the sound card's line, for the window's title
  SteadyWallClock liveClock;
  std::optional<LiveWindow> live;
  std::u32string commandTail;

  // The live window over the sound card's stream, when one end is live.
  LiveWindow* MakeLive() {
    if (!liveStream) return nullptr;
    live.emplace(*liveStream, liveClock);
    return &*live;
  }
};

// Builds the device over its audio ends and attaches it to the ports. With a
// real port the simulated device stands by unattached (the front ends pace
// it; it answers nowhere) and the real port answers instead.
StartResult<> MakeDevice(Run& run) {
  const Config& config = run.in.config;
  if (run.in.realPort) {
    run.device = std::make_unique<InterfaceDevice>(MakeSilence(), MakeNoOutput());
    run.ports.Attach(*config.portBase, run.keying->WrapPort(*run.in.realPort));
    return Passed{};
  }
  auto ends = OpenOutput(config, std::move(run.in.recording));
  if (auto* refused = std::get_if<Refusal>(&ends)) return *refused;
  AudioEnds& audio = std::get<AudioEnds>(ends);
  LiveStream* playback = config.transmit == TransmitKind::SoundCard ? audio.live.get() : nullptr;
  run.tape = dynamic_cast<const TapeSource*>(audio.input.get());  // the device owns it from here
  run.device =
      std::make_unique<InterfaceDevice>(std::move(audio.input), run.keying->Wrap(std::move(audio.output), playback));
  run.keying->SetDevice(run.device.get());
  run.device->SetClockPpm(config.clockPpm);
  run.liveStream = audio.live;
  run.attached = config.portBase.has_value() && !audio.noInterface;
  if (run.attached) run.ports.Attach(*config.portBase, *run.device);
  // Every check has passed: the sound card's line (if any) is the only one.
  if (audio.line) {
    std::cerr << *audio.line << '\n';
    // The window's title says it too: "no interface: <why>" when nothing answers.
    std::string why = audio.line->substr(std::string_view("quavel: ").size());
    const std::string_view noAnswer = "; no interface answers";
    if (why.ends_with(noAnswer)) why = "no interface: " + why.substr(0, why.size() - noAnswer.size());
    run.audioProblem = why;
  }
  return Passed{};
}

// The program itself, once every check of the start has passed: first a save
// an earlier run could not finish (killed between its renames) is repaired.
// A refused start touches no file.
StartResult<int> RepairAndRunProgram(Platform& pc, std::u32string_view commandTail) {
  files::RepairDirectory(".");
  return RunProgram(pc, commandTail);
}

// The headless run: the key script types, screen dumps go to PNG files.
StartResult<int> RunHeadless(Run& run) {
  if (auto made = MakeDevice(run); auto* refused = std::get_if<Refusal>(&made)) return *refused;
  ShiftedTimeOfDay timeOfDay;
  CountingSpeaker speaker;
  LiveWindow* live = run.MakeLive();
  HeadlessWorld world(
      *run.display, *run.device, run.attached, timeOfDay,
      [](const std::string& path, const RgbImage& image) { return WritePng(path, image); }, live);
  ScriptKeyboard keyboard(std::move(run.in.script), world, ScriptRules{true, true});
  if (auto stream = run.in.scriptStream) {
    keyboard.StreamFrom([stream](std::vector<ScriptItem>& items) { return stream->ReadMore(items); });
  }
  SteadyWallClock wall;
  WallClockPacer pacer(wall);
  DevicePacing pacing(*run.device, pacer, PacingPlan{false, run.in.config.pace == PaceKind::Realtime}, live);
  const PacerDetach detach(*run.device);
  HeadlessHost host(keyboard, pacing);
  Platform pc{*run.banks, *run.display, keyboard, run.ports, timeOfDay, speaker, host, run.in.config.printer};
  return RepairAndRunProgram(pc, run.commandTail);
}

// The window run: the window opens first, then the device is made.
StartResult<int> RunWindow(Run& run) {
  const Config& config = run.in.config;
  // The window takes a streamed script whole, once its writer is done.
  try {
    while (run.in.scriptStream && run.in.scriptStream->ReadMore(run.in.script)) {}
  } catch (const ProgramEnd& end) {
    return Refusal{end.message};
  }
  auto opened =
      WindowFrontEnd::Open(*run.display, WindowSettings{config.pace == PaceKind::Realtime, std::move(run.in.script)});
  if (auto* refused = std::get_if<Refusal>(&opened)) return *refused;
  auto window = std::get<std::unique_ptr<WindowFrontEnd>>(std::move(opened));
  if (auto made = MakeDevice(run); auto* refused = std::get_if<Refusal>(&made)) return *refused;
  window->ConnectDevice(*run.device, run.attached, run.MakeLive());
  window->SetStatus((*run.banks)[kParamBank], TitleLabel(run.commandTail), run.audioProblem, run.in.recordingLength);
  run.keying->SetScreenNote([&window](const std::string& note) { window->ShowNote(note); });
  run.keying->PassSignalsToWindow();
  const ScreenNoteDetach noteDetach(*run.keying);
  if (run.in.realPort) window->ConnectRealPort(*run.in.realPort);
  const PacerDetach detach(*run.device);
  Platform pc{*run.banks, *run.display, *window, run.ports, window->Clock(), *window, *window, config.printer};
  return RepairAndRunProgram(pc, run.commandTail);
}

// Every path after the front end: the device finished (a transmitted WAV
// complete, the sound card played out), a real port left silent, the
// statistics written. Returns the exit status.
int FinishRun(Run& run, int status) {
  try {
    if (run.device) run.device->Finish();
  } catch (const std::exception& error) {
    std::cerr << "quavel: " << error.what() << '\n';
    if (status == 0) status = kStatusFailed;
  }
  // The real tone generator falls silent.
  if (run.in.realPort) {
    run.in.realPort->Write(iface::kDataOffset, iface::kNoTone);
    run.keying->FinishPort();
  }
  // A stream of unknown length that ended before its start was not refused
  // at start: nothing of it was heard, and the operator is told so.
  if (run.device && run.tape && run.tape->EndedBeforeStart()) {
    std::cerr << "quavel: QUAVEL_RX_START: " << MinutesSeconds(run.tape->Start()) << " is past the end of "
              << run.in.config.receivePath << "; nothing of it was received\n";
  }
  if (status == 0 && run.keying->Failed()) status = kStatusFailed;  // the rig may have been left keyed
  WriteRunStatistics(run.in.config.statisticsPath, run.device.get(), status, run.keying->Spans());
  return status;
}

// A start-up refusal: its line on standard error and, when the program was
// started for the window and not from a terminal (a desktop menu), in a box
// on the desktop too. Returns the exit status.
int Refuse(const std::string& line) {
  std::cerr << EscapeControls(line) << '\n';  // one line, whatever the value held
  const auto display = ProcessEnvironment("QUAVEL_DISPLAY");
  const bool headless = display && LowerAscii(*display) == "headless";
  if (!headless && DisplayServerReachable(ProcessEnvironment) && isatty(STDERR_FILENO) == 0)
    ShowMessageBox("QUAVEL", line);
  return kStatusRefused;
}

// The station label: the command line's words, else the settings' STATION.
std::u32string StationTail(int argc, char** argv, const Settings& settings) {
  const auto station = StationOf(settings);
  if (argc > 1 || !station) return CommandTailOf(argc, argv);
  const std::array<const char*, 2> words{argv[0], station->c_str()};
  return CommandTailOf(static_cast<int>(words.size()), words.data());
}

}  // namespace

int RunQuavel(int argc, char** argv) {
  auto settings = ReadProcessSettings();
  if (auto* refused = std::get_if<Refusal>(&settings)) return Refuse(refused->line);
  ApplySettings(std::get<Settings>(settings));
  auto inputs = ReadInputs();
  if (auto* refused = std::get_if<Refusal>(&inputs)) return Refuse(refused->line);
  Run run(std::get<RunInputs>(std::move(inputs)), StationTail(argc, argv, std::get<Settings>(settings)));
  // The keyer, started before any screen or thread.
  if (auto started = run.keying->Start(); auto* refused = std::get_if<Refusal>(&started)) return Refuse(refused->line);

  int status = kStatusFailed;
  try {
    auto ran = run.in.config.frontEnd == FrontEndKind::Headless ? RunHeadless(run) : RunWindow(run);
    if (auto* refused = std::get_if<Refusal>(&ran)) return Refuse(refused->line);
    status = std::get<int>(ran);
  } catch (const std::exception& error) {
    std::cerr << "quavel: " << error.what() << '\n';
    status = kStatusFailed;
  }
  status = FinishRun(run, status);
  // A signal taken while keyed ends the program now that the rig is unkeyed.
  if (run.keying->EndingSignal() != 0) EndBySignal(run.keying->EndingSignal());
  return status;
}

}  // namespace quavel
