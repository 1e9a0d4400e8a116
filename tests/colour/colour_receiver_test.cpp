#include "colour/colour_receiver.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <tuple>

#include "bench/colour/audio.h"
#include "bench/colour/carried_picture.h"
#include "bench/colour/row_slips.h"
#include "platform/png_file.h"
#include "tests/colour/colour_signal.h"

namespace quavel::colour {
namespace {

const std::string kModes = std::string(QUAVEL_CORPUS_DIR) + "/modes";

ColourReception Receive(const bench::Audio& audio, const ColourMode& mode, ColourStart start = {kSignalPictureS, 0},
                        ColourOptions options = {}) {
  bench::AudioWindow window(audio);
  options.endSample = static_cast<std::int64_t>(audio.samples.size());
  return ReceiveColour(window, mode, start, options);
}

double Psnr(const ColourPicture& got, const ColourPicture& want, int firstRow = 0) {
  return bench::PsnrOf(got, want, firstRow).all;
}

struct CorpusRecording {
  const ColourMode* mode;
  bench::Audio audio;
  ColourPicture carried;
  double plainPsnr;  // the plain decoder's figure, as the corpus lists it
};

// The corpus's recordings, or those of the modes `only` names by VIS code.
std::vector<CorpusRecording> Corpus(const std::vector<int>& only = {}) {
  std::vector<CorpusRecording> recordings;
  std::ifstream in(kModes + "/manifest.json");
  if (!in) return recordings;
  for (const auto& entry : nlohmann::json::parse(in)) {
    const ColourMode* mode = ColourModeOfVis(entry["vis"]);
    if (mode == nullptr || (!only.empty() && std::find(only.begin(), only.end(), mode->visCode) == only.end())) continue;
    const auto source = ReadPng(kModes + "/" + entry["source"].get<std::string>());
    if (!source) continue;
    recordings.push_back({mode, bench::ReadAudio(kModes + "/" + entry["file"].get<std::string>()),
                          bench::CarriedPicture(*source, *mode), entry["ref_psnr"]["as_decoded"]["all"]});
  }
  return recordings;
}

const ColourMode& ModeOfVis(int vis) { return *ColourModeOfVis(vis); }

// Each recording whole, and found mid-way (start.line 40): the same rows
// from where it began.
TEST(ColourReceiver, EveryCorpusRecordingIsReceivedWithinItsTargetAndFromMidWay) {
  const std::vector<CorpusRecording> corpus = Corpus();
  if (corpus.empty()) GTEST_SKIP() << "no colour corpus at " << kModes;
  for (const CorpusRecording& r : corpus) {
    SCOPED_TRACE(r.mode->visCode);
    const ColourReception whole = Receive(r.audio, *r.mode);
    // No more than 0.5 dB below the plain decoder on a clean signal.
    EXPECT_GE(Psnr(whole.picture, r.carried), r.plainPsnr - 0.5);
    EXPECT_EQ(whole.rowsReceived, r.mode->height);
    EXPECT_GE(whole.syncsFound, r.mode->lines - 1);
    EXPECT_NEAR(whole.lineMs, LineMs(*r.mode), 0.002);
    EXPECT_FALSE(whole.partial);
    EXPECT_EQ(whole.tuningHz, 0);  // a tuned recording: within the dead band, nothing taken out

    const int line = 40;
    const ColourReception late = Receive(r.audio, *r.mode, {kSignalPictureS + line * LineMs(*r.mode) / 1000, line});
    const int rowsPerLine = r.mode->form == ColourForm::YChromaPaired ? 2 : 1;
    EXPECT_EQ(late.firstRow, line * rowsPerLine);
    EXPECT_EQ(late.rowsReceived, r.mode->height - line * rowsPerLine);
    // Rows before it stay black; from there on the same picture.
    const auto firstByte = late.picture.rgb.begin() + static_cast<long>(late.firstRow) * r.mode->width * 3;
    EXPECT_TRUE(std::all_of(late.picture.rgb.begin(), firstByte, [](std::uint8_t v) { return v == 0; }));
    EXPECT_GE(Psnr(late.picture, whole.picture, late.firstRow), 40);
  }
}

// A start one line later than its number says: the separators, not the
// count, tell which lines carry R-Y, so the colours stay right.
TEST(ColourReceiver, RobotSeparatorsTellEvenFromOddLinesWhenTheCountIsOff) {
  for (const int vis : {0, 8}) {
    const ColourMode& mode = ModeOfVis(vis);
    SCOPED_TRACE(vis);
    const ColourPicture bars = ColourBars(mode.width, mode.height);
    const ColourPicture carried = bench::CarriedPicture(RgbImage{bars.width, bars.height, bars.rgb}, mode);
    const bench::Audio audio = ColourSignal(mode, bars);
    const double lineS = LineMs(mode) / 1000;
    const ColourReception got = Receive(audio, mode, {kSignalPictureS + 41 * lineS, 40});
    // Row r holds line r + 1: compare it with the carried row r + 1.
    ColourPicture shifted = ColourPicture::Black(mode.width, mode.height);
    for (int y = 41; y < mode.height; ++y)
      for (int x = 0; x < mode.width; ++x) shifted.Set(x, y - 1, carried.At(x, y));
    ColourPicture received = got.picture;
    for (int x = 0; x < mode.width; ++x) received.Set(x, mode.height - 1, Rgb{});
    EXPECT_GE(Psnr(received, shifted, 42), 28);
  }
}

TEST(ColourReceiver, ASenderWhoseLinesAreLongerIsFollowedWithoutSlant) {
  const ColourMode& martin1 = ModeOfVis(44);
  const ColourMode& pd120 = ModeOfVis(95);
  for (const ColourMode* mode : {&martin1, &pd120}) {
    SCOPED_TRACE(mode->visCode);
    const ColourPicture bars = ColourBars(mode->width, mode->height);
    const ColourReception nominal = Receive(ColourSignal(*mode, bars), *mode);
    const ColourReception longer = Receive(ColourSignal(*mode, bars, {.extraLineMs = 0.05}), *mode);
    const ColourPicture carried = bench::CarriedPicture(RgbImage{bars.width, bars.height, bars.rgb}, *mode);
    EXPECT_NEAR(longer.lineMs, LineMs(*mode) + 0.05, 0.002);
    EXPECT_NEAR(Psnr(longer.picture, carried), Psnr(nominal.picture, carried), 0.5);
  }
}

// The signal where, for blocks of lines, only a second path 1 ms late and
// 8 dB weaker arrives (the first has faded): from each such line's start
// to the next line's start.
bench::Audio WithLatePathBlocks(const bench::Audio& clean, const ColourMode& mode, int firstLate, int lastLate) {
  constexpr double kLateS = 1e-3, kGain = 0.4;
  const auto late = static_cast<std::size_t>(kLateS * clean.rateHz);
  bench::Audio out = clean;
  auto sample = [&](double s) { return static_cast<std::size_t>(s * clean.rateHz); };
  const double lineS = LineMs(mode) / 1000, startS = kSignalPictureS + SyncOffsetMs(mode) / 1000;
  for (int block = 0; block < 2; ++block) {
    const int first = firstLate + block * (mode.lines / 2), last = lastLate + block * (mode.lines / 2);
    for (std::size_t n = sample(startS + first * lineS); n < sample(startS + (last + 1) * lineS); ++n)
      out.samples[n] = static_cast<float>(kGain * clean.samples[n - late]);
  }
  return out;
}

// A second path that takes over in a fade carries sync and picture alike
// late: each such line follows its own pulse, whichever path the fit of the
// whole picture lies on (late lines from a quarter to over half of them).
TEST(ColourReceiver, LinesCarriedByALaterPathFollowTheirOwnPulse) {
  const ColourMode& martin1 = ModeOfVis(44);
  const ColourMode& robot36 = ModeOfVis(8);
  const ColourMode& pd120 = ModeOfVis(95);
  struct Case {
    const ColourMode* mode;
    int firstLate, lastLate;  // in each half of the picture
  };
  for (const Case& c : {Case{&martin1, 30, 65}, Case{&robot36, 10, 80}, Case{&pd120, 20, 60}, Case{&martin1, 0, 72}}) {
    const ColourMode& mode = *c.mode;
    SCOPED_TRACE(testing::Message() << mode.visCode << " late lines " << c.firstLate << ".." << c.lastLate);
    const ColourPicture bars = ColourBars(mode.width, mode.height);
    const ColourPicture carried = bench::CarriedPicture(RgbImage{bars.width, bars.height, bars.rgb}, mode);
    const bench::Audio clean = ColourSignal(mode, bars);
    const int usual = bench::UsualMove(Receive(clean, mode).picture, carried);
    const ColourReception got = Receive(WithLatePathBlocks(clean, mode, c.firstLate, c.lastLate), mode);
    const bench::RowSlips slips = bench::CountRowSlips(got.picture, carried, usual);
    EXPECT_GT(slips.readable, 0);
    // PD's second row lies beside the next line's pulse: where the path
    // changes at a line's end, the offset taken between the two pulses
    // leaves that row part-way (one a block edge at most).
    EXPECT_LE(slips.slipped, mode.form == ColourForm::YChromaPaired ? 4 : 0);
    EXPECT_GE(Psnr(got.picture, carried), 25);
  }
}

TEST(ColourReceiver, StudioRangeIsReadOnRequestAndTheOffsetIsTakenOut) {
  const ColourMode& pd90 = ModeOfVis(99);
  const ColourPicture bars = ColourBars(pd90.width, pd90.height);
  const ColourPicture carried = bench::CarriedPicture(RgbImage{bars.width, bars.height, bars.rgb}, pd90);
  const bench::Audio studio = ColourSignal(pd90, bars, {.range = ColourRange::Studio});
  const double asStudio = Psnr(Receive(studio, pd90, {kSignalPictureS, 0}, {.range = ColourRange::Studio}).picture, carried);
  EXPECT_GE(asStudio, 30);
  EXPECT_LT(Psnr(Receive(studio, pd90).picture, carried), asStudio - 6);

  // An offset given is taken out; none given, it is measured.
  const bench::Audio high = ColourSignal(pd90, bars, {.offsetHz = 60});
  const double taken = Psnr(Receive(high, pd90, {kSignalPictureS, 0}, {.offsetHz = 60}).picture, carried);
  EXPECT_GE(taken, 30);
  EXPECT_LT(Psnr(Receive(high, pd90, {kSignalPictureS, 0}, {.offsetHz = 0}).picture, carried), taken - 6);
  EXPECT_GE(Psnr(Receive(high, pd90).picture, carried), taken - 1);
}

// The test's own shifter first: a pure tone moved by it is the tone at the
// moved frequency, to a thousandth of its amplitude, past the FIR's ends.
TEST(ColourTuning, TheShifterMovesAPureToneByTheOffset) {
  constexpr int kRate = 8000;
  const auto tone = [](double hz, double driftHz = 0) {
    bench::Audio a{kRate, std::vector<float>(kRate)};
    for (std::size_t i = 0; i < a.samples.size(); ++i) {
      const double t = static_cast<double>(i) / kRate;
      a.samples[i] = static_cast<float>(0.5 * std::cos(2 * std::numbers::pi * (hz * t + driftHz * t * t / 2)));
    }
    return a;
  };
  for (const auto& [hz, shift, drift] : {std::tuple{1200.0, -100.0, 0.0}, std::tuple{1900.0, 50.0, 0.0},
                                         std::tuple{2300.0, 100.0, 0.0}, std::tuple{1500.0, 40.0, 20.0}}) {
    SCOPED_TRACE(testing::Message() << hz << " Hz by " << shift << ", drift " << drift);
    const bench::Audio moved = bench::Mistuned(tone(hz), shift, drift), want = tone(hz + shift, drift);
    float worst = 0;
    for (std::size_t i = 200; i + 200 < want.samples.size(); ++i)
      worst = std::max(worst, std::abs(moved.samples[i] - want.samples[i]));
    EXPECT_LT(worst, 5e-4);
  }
}

// Martin 1 and PD 120 with the receiver off frequency, after their header
// and found mid-way (line 40, no header): the offset measured and taken
// out, the picture as the tuned one; and one drifting 20 Hz over the picture.
TEST(ColourTuning, MistunedPicturesAreReceivedAsTuned) {
  const std::vector<CorpusRecording> corpus = Corpus({44, 95});
  if (corpus.size() < 2) GTEST_SKIP() << "no colour corpus at " << kModes;
  constexpr int kLine = 40;
  for (const CorpusRecording& r : corpus) {
    const ColourStart late{kSignalPictureS + kLine * LineMs(*r.mode) / 1000, kLine};
    const int lateRow = Receive(r.audio, *r.mode, late).firstRow;
    const double tuned = Psnr(Receive(r.audio, *r.mode).picture, r.carried);
    const double tunedLate = Psnr(Receive(r.audio, *r.mode, late).picture, r.carried, lateRow);
    for (const auto& [hz, drift] : {std::pair{-100.0, 0.0}, std::pair{50.0, 0.0}, std::pair{100.0, 0.0},
                                    std::pair{-60.0, 20.0}}) {
      SCOPED_TRACE(testing::Message() << "VIS " << r.mode->visCode << ", " << hz << " Hz, drift " << drift);
      const bench::Audio mistuned = bench::Mistuned(r.audio, hz, drift);
      const ColourReception got = Receive(mistuned, *r.mode);
      EXPECT_GE(Psnr(got.picture, r.carried), tuned - 1);
      // The drift followed: at the end the offset has moved with it (to
      // the last block of lines measured, up to 3 Hz behind on Martin 1).
      EXPECT_NEAR(got.tuningHz, hz + drift, drift != 0 ? 5 : 2);
      if (drift != 0) continue;
      const ColourReception gotLate = Receive(mistuned, *r.mode, late);
      EXPECT_GE(Psnr(gotLate.picture, r.carried, lateRow), tunedLate - 1);
      EXPECT_NEAR(gotLate.tuningHz, hz, 3);
    }
  }
}

TEST(ColourReceiver, AudioEndingEarlyGivesThePartialPicture) {
  const ColourMode& martin2 = ModeOfVis(40);
  const ColourPicture bars = ColourBars(martin2.width, martin2.height);
  bench::Audio audio = ColourSignal(martin2, bars);
  audio.samples.resize(static_cast<std::size_t>((kSignalPictureS + 100.5 * LineMs(martin2) / 1000) * audio.rateHz));
  const ColourReception got = Receive(audio, martin2);
  EXPECT_TRUE(got.partial);
  EXPECT_EQ(got.rowsReceived, 100);
  const auto received = got.picture.rgb.begin() + 100L * martin2.width * 3;
  EXPECT_TRUE(std::all_of(received, got.picture.rgb.end(), [](std::uint8_t v) { return v == 0; }));
}

}  // namespace
}  // namespace quavel::colour
