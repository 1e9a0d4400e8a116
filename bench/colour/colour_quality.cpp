// Colour reception quality on the colour corpus: every recording received
// with the colour receiver and scored against its source as the mode
// carries it (PSNR per R, G, B and over all three), clean at 8000, 11025,
// 44100 and 48000 Hz, at 10 dB SNR over the whole band (seeded white noise)
// against the plain decoder on the same audio, Martin 1 and PD 120 mistuned,
// and on the HF channel
// model's recordings in CACHE (rows slipped: the reception benchmark's
// measure on the picture's luminance). Also the speed against real time.
//
//   quavel_colour_quality write CORPUS_MODES_DIR CACHE_DIR
//                  the modes without a recording (Scottie 1, Robot 36) sent
//                  by the program's own sender as the corpus is made (8000 Hz)
//   quavel_colour_quality CORPUS_MODES_DIR [CACHE_DIR]
//
// bench/colour/run.sh makes the HF recordings and runs it; NOTES.md holds
// the figures.
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "bench/colour/audio.h"
#include "bench/colour/carried_picture.h"
#include "bench/colour/plain_decoder.h"
#include "bench/colour/row_slips.h"
#include "colour/colour_receiver.h"
#include "colour/fm_synth.h"
#include "colour/transmission.h"
#include "platform/png_file.h"

namespace quavel::bench {
namespace {

constexpr double kPictureStartS = 0.910;  // the header from the first sample
constexpr std::uint32_t kNoiseSeed = 23;

struct Received {
  colour::ColourReception reception;
  double speed = 0;  // times real time
};

Received Receive(const Audio& audio, const colour::ColourMode& mode) {
  AudioWindow window(audio);
  const auto begin = std::chrono::steady_clock::now();
  Received r;
  r.reception = colour::ReceiveColour(window, mode, {.seconds = kPictureStartS, .line = 0},
                                      {.endSample = static_cast<std::int64_t>(audio.samples.size())});
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  r.speed = (static_cast<double>(audio.samples.size()) / audio.rateHz) / wall;
  return r;
}

void SavePicture(const std::string& name, const colour::ColourPicture& p) {
  const char* dir = std::getenv("QUAVEL_COLOUR_PICTURES");
  if (dir == nullptr) return;
  WritePng(std::string(dir) + "/" + name + ".png", RgbImage{p.width, p.height, p.rgb});
}

std::string Slips(const colour::ColourPicture& got, const colour::ColourPicture& want, int usualMove) {
  const RowSlips s = CountRowSlips(got, want, usualMove);
  char text[128];
  std::snprintf(text, sizeof text, "slipped %.1f %% of %d readable rows (%d early, %d late; %d unread)", s.Percent(),
                s.readable, s.early, s.slipped - s.early, s.unread);
  return text;
}

void PrintRow(const std::string& file, const std::string& condition, const Psnr& p, double target, double plain,
              const Received& r, const std::string& extra = "") {
  std::printf("%-16s %-14s %6.2f %6.2f %6.2f %6.2f %7.2f", file.c_str(), condition.c_str(), p.rgb[0], p.rgb[1], p.rgb[2],
              p.all, target);
  if (plain > 0) std::printf(" %7.2f %+6.2f", plain, p.all - plain);
  else std::printf(" %7s %6s", "", "");
  std::printf(" %5d %8.3f %8.0f %s\n", r.reception.syncsFound, r.reception.lineMs, r.speed, extra.c_str());
  std::fflush(stdout);
}

// A recording with the receiver off frequency (and one drifting 20 Hz over
// it): the offset measured and taken out, the target the clean figure less
// 1 dB.
void RunMistuned(const std::string& file, const Audio& audio, const colour::ColourMode& mode,
                 const colour::ColourPicture& want, double clean) {
  for (const auto& [hz, drift] : {std::pair{-100.0, 0.0}, std::pair{50.0, 0.0}, std::pair{100.0, 0.0},
                                  std::pair{-60.0, 20.0}}) {
    const Received r = Receive(Mistuned(audio, hz, drift), mode);
    char condition[32], extra[48];
    std::snprintf(condition, sizeof condition, drift != 0 ? "tuned %+.0f~%+.0f" : "tuned %+.0f", hz, hz + drift);
    std::snprintf(extra, sizeof extra, "offset %+.1f Hz at the end", r.reception.tuningHz);
    PrintRow(file, condition, PsnrOf(r.reception.picture, want), clean - 1, 0, r, extra);
  }
}

// Modes the corpus has no recording of, sent by the program's own sender
// from the corpus's 320x256 picture (Robot 36: its first 240 rows).
struct Made {
  const char* stem;
  int vis;
};
constexpr Made kMade[] = {{"m_scottie1", 60}, {"m_robot36", 8}};

RgbImage MadeSource(const std::string& corpus, const colour::ColourMode& mode) {
  RgbImage image = *ReadPng(corpus + "/checks-320x256.png");
  image.height = mode.height;
  image.rgb.resize(static_cast<std::size_t>(image.width * image.height * 3));
  return image;
}

int WriteMade(const std::string& corpus, const std::string& cache) {
  for (const Made& made : kMade) {
    const colour::ColourMode& mode = *colour::ColourModeOfVis(made.vis);
    const RgbImage source = MadeSource(corpus, mode);
    const colour::ColourPicture picture{source.width, source.height, source.rgb};
    const colour::Transmission plan = colour::BuildTransmission(mode, picture, {});
    const Audio audio{8000, colour::Synthesise(plan.tones, 8000, 0.35)};
    if (!WriteAudio(cache + "/" + made.stem + ".flac", audio)) return 1;
  }
  return 0;
}

// The made recordings: clean and through the HF channel.
void RunMade(const std::string& corpus, const std::string& cache) {
  for (const Made& made : kMade) {
    const colour::ColourMode& mode = *colour::ColourModeOfVis(made.vis);
    const colour::ColourPicture want = CarriedPicture(MadeSource(corpus, mode), mode, true);
    const Audio clean = ReadAudio(cache + "/" + made.stem + ".flac");
    if (clean.samples.empty()) continue;
    const std::string file = std::string(made.stem) + ".flac";
    const Received r = Receive(clean, mode);
    const int usualMove = UsualMove(r.reception.picture, want);
    PrintRow(file, "clean 8000", PsnrOf(r.reception.picture, want), 0, 0, r);
    for (const char* preset : {"good", "moderate", "poor"}) {
      const Audio faded = ReadAudio(cache + "/" + made.stem + "." + preset + ".flac");
      if (faded.samples.empty()) continue;
      const Received h = Receive(faded, mode);
      SavePicture(std::string(made.stem) + "." + preset, h.reception.picture);
      PrintRow(file, preset, PsnrOf(h.reception.picture, want), 0, 0, h, Slips(h.reception.picture, want, usualMove));
    }
  }
}

int Run(const std::string& corpus, const std::string& cache) {
  std::ifstream in(corpus + "/manifest.json");
  if (!in) {
    std::fprintf(stderr, "no manifest in %s\n", corpus.c_str());
    return 2;
  }
  const nlohmann::json manifest = nlohmann::json::parse(in);
  std::printf("%-16s %-14s %6s %6s %6s %6s %7s %7s %6s %5s %8s %8s\n", "recording", "condition", "R", "G", "B", "all",
              "target", "plain", "gain", "syncs", "line ms", "x real");
  for (const auto& entry : manifest) {
    const std::string file = entry["file"], stem = std::filesystem::path(file).stem();
    const colour::ColourMode* mode = colour::ColourModeOfVis(entry["vis"]);
    const auto source = ReadPng(corpus + "/" + entry["source"].get<std::string>());
    const Audio audio = ReadAudio(corpus + "/" + file);
    if (mode == nullptr || !source || audio.samples.empty()) {
      std::printf("%-16s unreadable\n", file.c_str());
      continue;
    }
    const colour::ColourPicture want = CarriedPicture(*source, *mode);
    const double ref = entry["ref_psnr"]["as_decoded"]["all"];
    int usualMove = 0;
    double clean = 0;  // the clean picture's figure at 8000 Hz
    for (const int rate : {8000, 11025, 44100, 48000}) {
      const Received r = Receive(Resample(audio, rate), *mode);
      SavePicture(stem + "." + std::to_string(rate), r.reception.picture);
      const double plain = rate == 8000 ? PsnrOf(PlainDecode(audio, *mode, kPictureStartS), want).all : 0;
      if (rate == 8000) {
        usualMove = UsualMove(r.reception.picture, want);
        clean = PsnrOf(r.reception.picture, want).all;
      }
      PrintRow(file, "clean " + std::to_string(rate), PsnrOf(r.reception.picture, want), ref - 0.5, plain, r);
    }
    for (const double snr : {20.0, 10.0}) {
      const Audio noisy = WithNoise(audio, snr, kNoiseSeed);
      const double plain = PsnrOf(PlainDecode(noisy, *mode, kPictureStartS), want).all;
      const Received r = Receive(noisy, *mode);
      const std::string condition = "snr" + std::to_string(static_cast<int>(snr));
      SavePicture(stem + "." + condition, r.reception.picture);
      PrintRow(file, condition + " 8000", PsnrOf(r.reception.picture, want), snr == 10 ? plain + 3 : 0, plain, r,
               Slips(r.reception.picture, want, usualMove));
    }
    if (mode->visCode == 44 || mode->visCode == 95) RunMistuned(file, audio, *mode, want, clean);
    for (const char* preset : {"good", "moderate", "poor"}) {
      const std::string path = cache + "/" + stem + "." + preset + ".flac";
      if (cache.empty() || !std::filesystem::exists(path)) continue;
      const Received h = Receive(ReadAudio(path), *mode);
      SavePicture(stem + "." + preset, h.reception.picture);
      PrintRow(file, preset, PsnrOf(h.reception.picture, want), 0, 0, h, Slips(h.reception.picture, want, usualMove));
    }
  }
  if (!cache.empty()) RunMade(corpus, cache);
  return 0;
}

}  // namespace
}  // namespace quavel::bench

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "write") return quavel::bench::WriteMade(argv[2], argv[3]);
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: %s [write] CORPUS_MODES_DIR [CACHE_DIR]\n", argv[0]);
    return 2;
  }
  return quavel::bench::Run(argv[1], argc == 3 ? argv[2] : "");
}
