// Recordings for the monitor's tests, made in the test: tones from the
// test-side generators (published timings), the program's own transmitter
// through the simulated interface, and the corpus; and runs of the monitor
// binary and of the operator program on a cut of the same audio.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/run_binary.h"  // Slurp
#include "tests/support/sstv_signal.h"

namespace quavel::test {

inline constexpr int kRateHz = 11025;

using Audio = std::vector<float>;

void Append(Audio& to, const Audio& more);
// `seconds` of silence, or of white noise of rms `noiseRms`.
Audio Gap(double seconds, double noiseRms = 0, unsigned seed = 7);
// Half a second of silence, `picture`, a second of silence.
Audio Alone(const Audio& picture);
// `noise` added to `audio` (as long) and the sum scaled by `scale`.
void AddNoise(Audio& audio, const Audio& noise, float scale);
// A generator picture: left half level 5, right half level 55, all scans.
Audio HalfDarkPicture(SstvTestMode mode, double clockScale = 1.0);
// Half a second of silence, then `count` Robot B/W 8 generator pictures, each
// followed by half a second of noise (seeds from `seed` on).
Audio RobotBw8Pictures(int count, unsigned seed);
// The program's own Robot B/W 36 transmitter sending a frame of bars.
Audio OwnBw36Transmission(const std::filesystem::path& scratch);
// A corpus recording as mono samples; nullopt when the corpus is absent.
std::optional<Audio> CorpusAudio(const std::string& name);
// A 480-line fax from the generator: a checkerboard of 32-dot squares.
Audio FaxCheckerboard();

void WriteWav(const std::filesystem::path& path, const Audio& samples, int rateHz = kRateHz);
Audio ReadWav(const std::filesystem::path& path);
// Samples [from, end) of a 16-bit WAV, written as a WAV of their own.
void CutWav(const std::filesystem::path& from, std::int64_t firstSample, const std::filesystem::path& to);

struct MonitorRun {
  int status = -1;
  std::string out, err;
};
// Runs quavel-monitor in `dir` with `arguments`; standard input from
// `stdinPath` (or /dev/null). It sees this process's environment with
// XDG_CONFIG_HOME pointing at a folder of no settings (kNoSettingsFolder: a
// developer's own settings file stays out), then `environment` set over it.
MonitorRun RunMonitorBinary(const std::filesystem::path& dir, const std::vector<std::string>& arguments,
                            const std::optional<std::filesystem::path>& stdinPath = std::nullopt,
                            const std::map<std::string, std::string>& environment = {});

// Starts quavel-monitor with `arguments` in a process of its own, with
// `environment` added to this one's, its standard output and error into the
// files `outPath` and `errPath`; it is ended after 120 s at the most. The
// process id.
pid_t StartMonitorProcess(const std::vector<std::pair<std::string, std::string>>& environment,
                          const std::vector<std::string>& arguments, const std::string& outPath,
                          const std::string& errPath);

// One JSON log line's fields as text (strings unquoted); empty when not JSON.
std::map<std::string, std::string> JsonFields(const std::string& line);
std::vector<std::map<std::string, std::string>> JsonLog(const std::string& out);
// The log's events of one kind ("saved"), in order.
std::vector<std::map<std::string, std::string>> JsonEvents(const std::string& out, const std::string& kind);
// `wav` received by the monitor (JSON log) into folder `out` of `dir`: the
// one picture's "saved" event; empty, with a failure, when the run failed or
// saved other than one picture.
std::map<std::string, std::string> OnlySaved(const std::filesystem::path& dir, const std::string& out,
                                             const std::string& wav);

// The picture the operator program saves after receiving `wav` from its first
// sample with `keys` and the interface clock at `clockPpm`: the files named
// (e.g. {"pic.stv"} or {"pic.a", "pic.b"}) as bytes, empty on failure.
std::vector<std::string> QuavelPicture(const std::filesystem::path& wav, const std::string& keys,
                                       const std::vector<std::string>& names, int clockPpm = 0);

}  // namespace quavel::test
