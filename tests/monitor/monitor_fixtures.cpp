// The monitor tests' recordings and runs; see monitor_fixtures.h.
#include "tests/monitor/monitor_fixtures.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>

#include "app/common/headless_station.h"
#include "interface/registers.h"
#include "platform/device/audio_backends.h"
#include "tests/support/fax_signal.h"
#include "tests/support/run_binary.h"
#include "tests/support/tone_writer.h"

#ifndef QUAVEL_MONITOR_BINARY
#error "QUAVEL_MONITOR_BINARY must name the built quavel-monitor"
#endif

namespace quavel::test {

void Append(Audio& to, const Audio& more) { to.insert(to.end(), more.begin(), more.end()); }

// The length is counted at kRateHz and cut to whole samples: 0.5 s gives 5512 samples, not 5512.5.
// A caller working at another rate has to convert its seconds first. The generator is seeded
// afresh on each call, so equal arguments give equal noise.
Audio Gap(double seconds, double noiseRms, unsigned seed) {
  Audio a(static_cast<std::size_t>(seconds * kRateHz), 0.0f);
  if (noiseRms > 0) {
    std::mt19937 rng(seed);
    std::normal_distribution<float> noise(0.0f, static_cast<float>(noiseRms));
    for (float& x : a) x = std::clamp(noise(rng), -1.0f, 1.0f);
  }
  return a;
}

Audio Alone(const Audio& picture) {
  Audio audio = Gap(0.5);
  Append(audio, picture);
  Append(audio, Gap(1.0));
  return audio;
}

// Runs to the end of the shorter vector: where `noise` ends early, the rest of `audio` is neither
// mixed nor scaled. The scale acts on the sum, so it sets the level and leaves the ratio of signal
// to noise as it was.
void AddNoise(Audio& audio, const Audio& noise, float scale) {
  for (std::size_t i = 0; i < audio.size() && i < noise.size(); ++i) audio[i] = scale * (audio[i] + noise[i]);
}

Audio HalfDarkPicture(SstvTestMode mode, double clockScale) {
  std::vector<ToneSegment> tones = SstvSignal(mode, [](int, int dot, int) { return dot < 160 ? 5.0 : 55.0; });
  // Stretches each segment alike, as a sender with a slow clock would: at 1.001 a line of 150 ms
  // lasts 150.15 ms.
  for (ToneSegment& t : tones) t.seconds *= clockScale;
  return SynthesiseTones(tones, ToneWriterOptions{kRateHz, 1, 0.5, 0, 1});
}

Audio RobotBw8Pictures(int count, unsigned seed) {
  Audio audio = Gap(0.5);
  for (int i = 0; i < count; ++i) {
    Append(audio, HalfDarkPicture(SstvTestMode::RobotBw8));
    // The seed moves on with each picture, so the gaps hold different noise and yet repeat from
    // run to run.
    Append(audio, Gap(0.5, 0.05, seed + static_cast<unsigned>(i)));
  }
  return audio;
}

Audio OwnBw36Transmission(const std::filesystem::path& scratch) {
  const std::string path = (scratch / "own-tx.wav").string();
  HeadlessStation station(MakeSilence(), CreateWavOutput(path));
  // The frame holds one byte a pixel, 320 to a row: columns 0..31 get level 10, columns 32..63
  // level 50, and so on across.
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x)
      station.banks[kFrameBank][320 * y + x] = static_cast<std::uint8_t>((x / 32) % 2 ? 50 : 10);
  PrepareToneGenerator(station.ports, station.portBase);
  station.Run(21);
  WriteTone(station.ports, station.portBase, 0xFF);
  // Finish has to come before the read: the station's destructor runs only once ReadWav has built
  // the return value, too late to complete the file.
  station.device.Finish();
  return ReadWav(path);
}

std::optional<Audio> CorpusAudio(const std::string& name) {
  const std::filesystem::path dir = QUAVEL_CORPUS_DIR;
  // The manifest alone decides whether the corpus counts as present. With it there, a recording
  // that cannot be opened makes ReadWav throw instead of giving nullopt, so a wrong name is not
  // taken for an absent corpus.
  if (!std::filesystem::exists(dir / "manifest.json")) return std::nullopt;
  return ReadWav(dir / name);
}

Audio FaxCheckerboard() {
  FaxSignalOptions options;
  // The parity of the two square numbers picks the level: dot (0, 0) gives 2, (32, 0) gives 15 and
  // (32, 32) gives 2 again.
  const auto schedule = FaxSignalSchedule([](int x, int y) { return ((x / 32) + (y / 32)) % 2 ? 15 : 2; }, options);
  return SynthesiseTones(schedule, ToneWriterOptions{kRateHz, 1, 0.5, 0, 1});
}

// `rateHz` goes into the header only; nothing is resampled, so it must be the rate the samples
// were made at. libsndfile turns floats of -1..1 into 16-bit values.
void WriteWav(const std::filesystem::path& path, const Audio& samples, int rateHz) {
  SF_INFO info{};
  info.samplerate = rateHz;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!f) throw std::runtime_error("cannot write " + path.string());
  sf_writef_float(f, samples.data(), static_cast<sf_count_t>(samples.size()));
  sf_close(f);
}

// The channels are averaged, so 0.4 and 0.2 in a stereo file become 0.3. The file's rate is not
// handed back: the caller must know it.
Audio ReadWav(const std::filesystem::path& path) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) throw std::runtime_error("cannot read " + path.string());
  std::vector<float> interleaved(static_cast<std::size_t>(info.frames) * static_cast<std::size_t>(info.channels));
  sf_readf_float(f, interleaved.data(), info.frames);
  sf_close(f);
  Audio mono(static_cast<std::size_t>(info.frames));
  for (std::size_t i = 0; i < mono.size(); ++i) {
    float sum = 0;
    for (int c = 0; c < info.channels; ++c)
      sum += interleaved[i * static_cast<std::size_t>(info.channels) + static_cast<std::size_t>(c)];
    mono[i] = sum * (1.0f / static_cast<float>(info.channels));
  }
  return mono;
}

void CutWav(const std::filesystem::path& from, std::int64_t firstSample, const std::filesystem::path& to) {
  SF_INFO info{};
  SNDFILE* in = sf_open(from.c_str(), SFM_READ, &info);
  if (!in) throw std::runtime_error("cannot read " + from.string());
  // Read and written as 16-bit integers, so the samples of a 16-bit file pass through without
  // rounding.
  std::vector<short> samples(static_cast<std::size_t>(info.frames) * static_cast<std::size_t>(info.channels));
  sf_readf_short(in, samples.data(), info.frames);
  sf_close(in);
  SF_INFO outInfo = info;
  outInfo.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* out = sf_open(to.c_str(), SFM_WRITE, &outInfo);
  if (!out) throw std::runtime_error("cannot write " + to.string());
  // libsndfile counts frames but the vector counts single values: frame 1000 of a stereo file
  // starts at value 2000. `firstSample` must lie within 0..info.frames.
  const auto skip = static_cast<std::size_t>(firstSample) * static_cast<std::size_t>(info.channels);
  sf_writef_short(out, samples.data() + skip, info.frames - firstSample);
  sf_close(out);
}

MonitorRun RunMonitorBinary(const std::filesystem::path& dir, const std::vector<std::string>& arguments,
                            const std::optional<std::filesystem::path>& stdinPath,
                            const std::map<std::string, std::string>& environment) {
  std::vector<std::string> words{QUAVEL_MONITOR_BINARY};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // The pointers lead into the strings of `words`, which must not grow or change from here until
  // execv.
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  // The child opens these after its chdir and this process reads them from its own folder, so
  // `dir` must be an absolute path. A relative `stdinPath` is looked up in `dir`.
  const std::string outPath = (dir / ".monitor-out").string(), errPath = (dir / ".monitor-err").string();
  const std::string inPath = stdinPath ? stdinPath->string() : "/dev/null";
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    // From here the child leaves by _exit only, which skips the exit handlers and stdio buffers
    // copied from the test process. Status 126 means its folder or files could not be set up, 127
    // that execv failed.
    if (chdir(dir.c_str()) != 0) _exit(126);
    const int in = open(inPath.c_str(), O_RDONLY);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // Set before the loop so that an entry in `environment` can still override it.
    setenv("XDG_CONFIG_HOME", kNoSettingsFolder, 1);
    for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
    // A pending alarm survives execv, so a monitor that hangs is ended by SIGALRM and the wait
    // below returns.
    alarm(600);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {}
  MonitorRun run;
  // An end by signal, the alarm's included, has no exit code and is reported as -1.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = Slurp(outPath);
  run.err = Slurp(errPath);
  std::filesystem::remove(outPath);
  std::filesystem::remove(errPath);
  return run;
}

// One pass with `i` as the cursor: {"event":"saved","rows":200} gives event = saved and rows =
// 200. No white space is skipped between tokens and nested values are not followed. A repeated key
// keeps its last value.
std::map<std::string, std::string> JsonFields(const std::string& line) {
  // Flat objects of strings, numbers and booleans, as the monitor writes them.
  std::map<std::string, std::string> fields;
  std::size_t i = 0;
  auto readString = [&](std::string& s) {
    ++i;  // opening quote
    while (i < line.size() && line[i] != '"') {
      // Drops the backslash and takes the next character as it stands, so an escaped quote does
      // not end the string; \n would come out as the letter n.
      if (line[i] == '\\' && i + 1 < line.size()) ++i;
      s += line[i++];
    }
    ++i;
  };
  if (line.empty() || line[0] != '{') return fields;
  i = 1;
  while (i < line.size() && line[i] != '}') {
    if (line[i] == ',') ++i;
    std::string key, value;
    readString(key);
    ++i;  // colon
    if (line[i] == '"') {
      readString(value);
    } else {
      while (i < line.size() && line[i] != ',' && line[i] != '}') value += line[i++];
    }
    fields[key] = value;
  }
  return fields;
}

std::vector<std::map<std::string, std::string>> JsonLog(const std::string& out) {
  std::vector<std::map<std::string, std::string>> events;
  // A line that is not JSON still adds an empty map, so the events keep the positions of their
  // lines.
  for (const std::string& line : Lines(out)) events.push_back(JsonFields(line));
  return events;
}

std::vector<std::map<std::string, std::string>> JsonEvents(const std::string& out, const std::string& kind) {
  std::vector<std::map<std::string, std::string>> chosen;
  // The lookup by [] adds an empty "event" to a map without one, which is why `e` is not const;
  // such a map matches no named kind.
  for (auto& e : JsonLog(out))
    if (e["event"] == kind) chosen.push_back(e);
  return chosen;
}

pid_t StartMonitorProcess(const std::vector<std::pair<std::string, std::string>>& environment,
                          const std::vector<std::string>& arguments, const std::string& outPath,
                          const std::string& errPath) {
  std::vector<std::string> words{QUAVEL_MONITOR_BINARY};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const pid_t child = fork();
  // The parent returns at once, with -1 if the fork failed; waiting for the child is left to the
  // caller. Unlike RunMonitorBinary there is no chdir, so relative paths hold from this process's
  // folder, and standard input is inherited.
  if (child != 0) return child;
  setenv("XDG_CONFIG_HOME", kNoSettingsFolder, 1);  // no developer's own settings file
  for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
  const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(out, 1);
  dup2(err, 2);
  alarm(120);
  execv(argv[0], argv.data());
  _exit(127);
}

std::map<std::string, std::string> OnlySaved(const std::filesystem::path& dir, const std::string& out,
                                             const std::string& wav) {
  const MonitorRun run = RunMonitorBinary(dir, {"--json", "--out", out, wav});
  const auto saved = JsonEvents(run.out, "saved");
  if (run.status == 0 && saved.size() == 1) return saved[0];
  // ADD_FAILURE marks the test as failed but does not stop it, so callers must check for an empty
  // map before they use at().
  ADD_FAILURE() << "status " << run.status << ", " << saved.size() << " pictures: " << run.out << run.err;
  return {};
}

std::vector<std::string> QuavelPicture(const std::filesystem::path& wav, const std::string& keys,
                                       const std::vector<std::string>& names, int clockPpm) {
  BinaryRun run;
  run.environment = {{"QUAVEL_DISPLAY", "headless"},
                     {"QUAVEL_RX", wav.string()},
                     {"QUAVEL_TX", "none"},
                     {"QUAVEL_CLOCK_PPM", std::to_string(clockPpm)}};
  run.keyScript = keys;
  run.arguments = {"W1AW"};
  const BinaryResult result = RunQuavelBinary(run);
  std::vector<std::string> files;
  for (const std::string& name : names) {
    const auto bytes = result.File(name);
    // All or nothing: one missing file empties the whole result, so in a result that is not empty
    // files[i] belongs to names[i].
    if (!bytes) return {};
    files.push_back(*bytes);
  }
  return files;
}

}  // namespace quavel::test
