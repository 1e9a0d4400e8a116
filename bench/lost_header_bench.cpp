// Pictures without a header: each corpus recording with its first 2 s cut
// off (its header and first lines) through the monitor. Counters: "found"
// (1 when the mode is named from its line rhythm, with "no header"),
// "first_line" against "whole_line" (the first line that begins after the
// cut), "rows" (rows the colour receiver took, colour modes), and the
// monitor's speed ("x_realtime"). Skipped without the corpus.
#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace quavel {
namespace {

constexpr double kCutS = 2.0, kHeaderS = 0.91;

struct Recording {
  const char* file;  // in the corpus folder
  const char* mode;
  double lineMs;  // as the corpus's encoders send it
};

constexpr std::array kRecordings{
    Recording{"modes/m_robot12.flac", "Robot 12", 100},  Recording{"modes/m_robot24.flac", "Robot 24", 200},
    Recording{"modes/m_pd50.flac", "PD 50", 388.16},      Recording{"modes/m_martin2.flac", "Martin 2", 226.798},
    Recording{"modes/m_martin1.flac", "Martin 1", 446.446}, Recording{"modes/m_pd120.flac", "PD 120", 508.48},
    Recording{"modes/m_pd160.flac", "PD 160", 804.416},   Recording{"r36_rose.wav", "Robot 36", 150},
    Recording{"s1_logo.wav", "Scottie 1", 428.22},        Recording{"s2_bars-wedge16.wav", "Scottie 2", 277.692},
    Recording{"r8bw_rose.wav", "Robot B/W 8", 67},
};

// The recording without its first kCutS, as a 16-bit WAV; its length in s.
double WriteLate(const std::filesystem::path& from, const std::filesystem::path& to) {
  SF_INFO info{};
  SNDFILE* in = sf_open(from.c_str(), SFM_READ, &info);
  if (!in) return 0;
  std::vector<float> samples(static_cast<std::size_t>(info.frames * info.channels));
  sf_readf_float(in, samples.data(), info.frames);
  sf_close(in);
  SF_INFO outInfo{};
  outInfo.samplerate = info.samplerate;
  outInfo.channels = info.channels;
  outInfo.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* out = sf_open(to.c_str(), SFM_WRITE, &outInfo);
  const auto skip = static_cast<sf_count_t>(kCutS * info.samplerate);
  sf_writef_float(out, samples.data() + skip * info.channels, info.frames - skip);
  sf_close(out);
  return static_cast<double>(info.frames - skip) / info.samplerate;
}

void BM_MonitorHeaderLost(benchmark::State& state) {
  const Recording& r = kRecordings[static_cast<std::size_t>(state.range(0))];
  state.SetLabel(r.mode);
  const std::filesystem::path corpus = QUAVEL_CORPUS_DIR;
  if (!std::filesystem::exists(corpus / "manifest.json")) {
    state.SkipWithError("the corpus is absent");
    return;
  }
  const auto dir = std::filesystem::temp_directory_path() / "quavel-lost-header-bench";
  std::filesystem::create_directories(dir);
  const double seconds = WriteLate(corpus / r.file, dir / "late.wav");
  const std::string log = (dir / "log.jsonl").string(), out = (dir / "rx").string();
  double wall = 0;
  for (auto _ : state) {
    std::filesystem::remove_all(out);
    const auto start = std::chrono::steady_clock::now();
    if (fork() == 0) {
      if (!freopen(log.c_str(), "w", stdout)) _exit(126);
      execl(QUAVEL_MONITOR_BINARY, QUAVEL_MONITOR_BINARY, "--json", "--out", out.c_str(),
            (dir / "late.wav").c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    wait(&status);
    wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(wall);
  }
  double found = 0, firstLine = -1, rows = 0;
  std::ifstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    const auto e = nlohmann::json::parse(line, nullptr, false);
    if (e.is_discarded() || !e.contains("header") || e.value("mode", "") != r.mode) continue;
    found = 1;
    firstLine = e.value("first_line", -1);
    rows = e.value("rows_received", 0);
  }
  state.counters["found"] = found;
  state.counters["first_line"] = firstLine;
  state.counters["whole_line"] = std::ceil((kCutS - kHeaderS) / (r.lineMs / 1000) - 1e-6);
  state.counters["rows"] = rows;
  state.counters["x_realtime"] = seconds / wall;
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_MonitorHeaderLost)->DenseRange(0, kRecordings.size() - 1)->UseManualTime()->Iterations(1);

}  // namespace
}  // namespace quavel
