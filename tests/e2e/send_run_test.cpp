// quavel-pic send run as a program: files at any rate in WAV and FLAC with
// their summary, the sound card playing the same samples, the mode list,
// and bad requests refused in one line with status 2 before anything is
// keyed or written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "colour/colour_modes.h"
#include "tests/support/rigctld_server.h"
#include "tests/support/run_binary.h"
#include "tests/support/run_pic.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wav_samples.h"

namespace quavel::test {
namespace {

namespace fs = std::filesystem;

// Built from the source folder, not the working folder, because the tests below run in a TempDir
// and use bare names for everything they write.
const std::string kPicture = std::string(QUAVEL_SOURCE_DIR) + "/docs/test-card.png";

// directory_iterator gives no fixed order, so the result can only be compared directly when at
// most one name is expected, as both callers do.
std::vector<std::string> Listing() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(".")) names.push_back(entry.path().filename());
  return names;
}

// The expected length is summed from its parts and checked against the summary and against the
// audio itself. For robot-bw24 the sum is 0.910 + 24 + 0.422 + 1.188 + 0.100 + 0.005 = 26.625 s.
TEST(QuavelPicSend, AFileAtAnyRateHoldsTheWholeTransmissionAndTheSummarySaysSo) {
  // Declared first so that the folder outlives the runs and the reads: the bare output names are
  // resolved there.
  const TempDir dir;
  const struct {
    const char* mode;
    const char* out;
    const char* rate;
    double seconds;  // header, picture, FSK ID of "N0CALL" and the fade
  } cases[] = {
      {"martin1", "m1.wav", "8000", 0.910 + 256 * 0.446446 + 0.422 + 9 * 0.132 + 0.100 + 0.005},
      {"robot36", "r36.flac", "48000", 0.910 + 36 + 0.422 + 9 * 0.132 + 0.100 + 0.005},
      {"robot-bw24", "bw.wav", "11025", 0.910 + 24 + 0.422 + 9 * 0.132 + 0.100 + 0.005},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    // QUAVEL_PTT is none so that no transmitter control is needed. The rates differ from case to
    // case, so a length counted in samples at one fixed rate would fail the others.
    const PicRun run =
        RunPic({"send", c.mode, kPicture, "--out", c.out, "--rate", c.rate, "--callsign", "N0CALL", "--json"},
               {{"QUAVEL_PTT", "none"}});
    // An assertion, because after a failed run there may be no JSON for the parser to read.
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");  // no progress line off a terminal
    const auto summary = nlohmann::json::parse(run.out);
    // The same reader takes the .flac output, so the checks that follow hold for both formats.
    const WavSamples audio = ReadWavSamples(c.out);
    EXPECT_EQ(audio.rate, std::stoi(c.rate));
    // The count must match exactly, while the length in seconds gets one sample of slack: 26.625 s
    // at 11025 Hz is 293540.625 samples, which no file can hold.
    EXPECT_EQ(static_cast<std::int64_t>(audio.values.size()), summary["samples"].get<std::int64_t>());
    EXPECT_NEAR(summary["seconds"].get<double>(), c.seconds, 1e-3);
    EXPECT_NEAR(static_cast<double>(audio.values.size()) / audio.rate, c.seconds, 1.0 / audio.rate + 1e-6);
    EXPECT_TRUE(summary["completed"].get<bool>());
    EXPECT_EQ(summary["fsk_id"], "N0CALL");
    EXPECT_EQ(summary["output"], "file");
    // Half of full scale, as the operator program sends.
    const short peak = *std::max_element(audio.values.begin(), audio.values.end());
    // Half of 32768 is 16384. The slack is there because samples of a tone need not land exactly
    // on its crest.
    EXPECT_NEAR(peak, 16384, 30);
  }
  // Without --json one line: the time on air.
  const PicRun plain = RunPic({"send", "robot-bw8", kPicture, "--out", "bw8.wav"}, {{"QUAVEL_PTT", "none"}});
  // No --callsign is given here, so no ID follows the picture: 0.910 + 8 s shows as 0:08.9, where
  // the full sum of the cases above would give 10.6.
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.out, "sent Robot B/W 8: 0:08.9 on air\n");
}

// Sends one picture twice, to a file and to SDL's disk audio driver, and compares the two sample
// by sample, so no sound hardware is needed.
TEST(QuavelPicSend, TheSoundCardPlaysTheSamplesTheFileHolds) {
  const TempDir dir;
  const PicRun file = RunPic({"send", "robot-bw8", kPicture, "--out", "bw8.wav"}, {{"QUAVEL_PTT", "none"}});
  ASSERT_EQ(file.status, 0) << file.err;
  // Without --out the transmission goes to the device QUAVEL_TX names. SDL_AUDIODRIVER and
  // SDL_DISKAUDIOFILE then turn that device into out.raw.
  const PicRun card = RunPic({"send", "robot-bw8", kPicture}, {{"QUAVEL_PTT", "none"},
                                                               {"QUAVEL_TX", "soundcard"},
                                                               {"SDL_AUDIODRIVER", "disk"},
                                                               {"SDL_DISKAUDIOFILE", "out.raw"},
                                                               {"SDL_DISKAUDIODELAY", "4"}});
  ASSERT_EQ(card.status, 0) << card.err;
  EXPECT_EQ(card.out, "sent Robot B/W 8: 0:08.9 on air\n");
  const WavSamples wav = ReadWavSamples("bw8.wav");
  // SDL's disk driver plays 16-bit samples into the file, a few times faster than real time.
  std::ifstream in("out.raw", std::ios::binary);
  std::vector<short> raw;
  // The raw file has no header, so it is read from its first byte as shorts in the machine's byte
  // order. A failed read ends the loop before anything is pushed.
  for (short s; in.read(reinterpret_cast<char*>(&s), sizeof s);) raw.push_back(s);
  // The card's stream may begin with a different amount of silence than the file, so both are
  // lined up on their first sample that is not zero.
  const auto first = std::find_if(raw.begin(), raw.end(), [](short s) { return s != 0; });
  ASSERT_NE(first, raw.end());
  const auto wavFirst = std::find_if(wav.values.begin(), wav.values.end(), [](short s) { return s != 0; });
  const auto count = wav.values.end() - wavFirst;
  // The card may play silence after the end, so more samples are fine. Fewer would make the loop
  // below read past the end of raw.
  ASSERT_GE(raw.end() - first, count);
  // One step of difference is allowed for rounding. ASSERT stops at the first mismatch, since a
  // shift by one sample would otherwise report nearly every sample.
  for (std::ptrdiff_t i = 0; i < count; ++i) ASSERT_NEAR(first[i], wavFirst[i], 1) << "sample " << i;
}

TEST(QuavelPicSend, TheListNamesEveryModeWithItsSizeAndTime) {
  const TempDir dir;
  const PicRun run = RunPic({"send", "--list"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(run.out.starts_with("mode        name              VIS  size      time\n"));
  for (const char* line :
       {"robot-bw8   Robot B/W 8         2  160x120   0:08.9", "robot-bw24  Robot B/W 24       10  320x240   0:24.9",
        "robot-bw36  Robot B/W 36       14  320x240   0:36.9", "p7          Pasokon P7        115  640x496   6:47.0"})
    EXPECT_NE(run.out.find(line), std::string::npos) << line;
  // The colour modes and the three black-and-white ones, a line each.
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), static_cast<long>(colour::kColourModes.size()) + 3 + 1);
  // Listing the modes must leave nothing behind in the folder.
  EXPECT_TRUE(Listing().empty());
}

// Each case breaks one thing in an otherwise usable request, then checks the status, the exact
// error line, the folder and the rig.
TEST(QuavelPicSend, BadRequestsAreOneLineAndStatus2BeforeAnythingIsKeyedOrWritten) {
  std::unique_ptr<RigctldServer> rig;
  RigctldServer::StartForTest(rig);
  // A return inside the helper cannot end this test body, so an empty pointer has to be checked
  // here before rig is used.
  if (!rig) return;
  const TempDir dir;
  // This file exists but is no picture, which sets its message apart from that of none.png, which
  // does not exist. The temporary stream closes at the end of the statement, so the text is on
  // disk before the first run.
  std::ofstream("notes.png") << "not a picture\n";
  // Ends only the lines about a wrong mode or option; those about files and settings stand without
  // it.
  const std::string hint = " (quavel-pic --help shows the usage)";
  const struct {
    std::vector<std::string> args;
    std::map<std::string, std::string> environment;
    std::string line;
  } cases[] = {
      {{"martin9", kPicture, "--out", "x.wav"},
       {},
       "\"martin9\" is not a mode send knows (quavel-pic send --list shows them)" + hint},
      {{"martin1", "notes.png", "--out", "x.wav"}, {}, "Cannot read notes.png (not a PNG or JPEG picture)"},
      {{"martin1", "none.png", "--out", "x.wav"}, {}, "Cannot read none.png"},
      {{"martin1", kPicture, "--out", "x.wav", "--callsign", "N0CALL~"},
       {},
       "--callsign: \"N0CALL~\" is not 1 to 10 characters FSK ID can carry (letters, digits, / and the like)" + hint},
      {{"martin1", kPicture, "--out", "no/such/x.wav"}, {}, "Cannot write no/such/x.wav (No such file or directory)"},
      {{"martin1", kPicture}, {{"QUAVEL_TX", "none"}}, "QUAVEL_TX is none: nowhere to send (give --out FILE)"},
      {{"martin1", kPicture, "--out", "x.wav"},
       {{"QUAVEL_PTT", "vox"}},
       "QUAVEL_PTT: \"vox\" is not one of none, rigctld[:HOST[:PORT]], cat:MODEL:DEVICE[:BAUD], rts:DEVICE, "
       "dtr:DEVICE, cm108:DEVICE[:GPIO], gpio:N, gpion:N"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // The defaults make a slip visible: keying would reach the test's rig server, and playing
    // would create out.raw in the folder.
    std::map<std::string, std::string> environment{
        {"QUAVEL_PTT", rig->PttSetting()}, {"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", "out.raw"}};
    // Assignment replaces a default of the same name, which the vox case needs for QUAVEL_PTT;
    // insert would keep the old value.
    for (const auto& [name, value] : c.environment) environment[name] = value;
    std::vector<std::string> args{"send"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const PicRun run = RunPic(args, environment);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "quavel-pic: " + c.line + "\n");
    EXPECT_EQ(run.out, "");
    // Any x.wav or out.raw would add a name here, even an empty file opened before the request was
    // refused.
    EXPECT_EQ(Listing(), std::vector<std::string>{"notes.png"});
    EXPECT_EQ(rig->Keyed(), false);
  }
}

}  // namespace
}  // namespace quavel::test
