// The monitor over a long recording: every picture found in order, each equal
// to what the operator program receives from the same audio cut where the
// monitor cut it; standard input the same as the file; a stop signal saves the
// picture in progress.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/monitor/monitor_fixtures.h"
#include "tests/support/test_rig.h"
#include "tests/support/tone_writer.h"

namespace quavel::test {
namespace {

// The frame follows these bytes as 200 rows of 320 values, one byte each, so column x of row y is
// at 7 + 320 * y + x: column 37 of row 1 is byte 364.
constexpr std::size_t kHeaderBytes = 7;
constexpr int kFirstPictureColumn = 37;  // the legend stands left of it on the operator's screen

// One picture the monitor should save. The list is kept in the order of the recording, as entry i
// is held against the i-th "saved" event.
struct Expected {
  std::string mode;
  std::string keys;  // the operator program's menu keys for the same choice
};

// The SSTV frame's picture area (columns 37..319 of all rows) of a .stv file.
std::string PictureArea(const std::string& stv) {
  std::string area;
  // Each row gives 320 - 37 = 283 bytes, 56600 in all. A file too short to reach a row's start
  // makes substr throw.
  for (int y = 0; y < 200; ++y)
    area +=
        stv.substr(kHeaderBytes + static_cast<std::size_t>(320 * y + kFirstPictureColumn), 320 - kFirstPictureColumn);
  return area;
}

// Mean frame value over columns [x0, x1) of rows 20..180.
double MeanLevel(const std::string& stv, int x0, int x1) {
  // The cast to unsigned char matters where char is signed: a level above 127 would otherwise be
  // added as a negative number. x0 must be less than x1, or n stays 0 and the quotient is not a
  // number.
  double sum = 0;
  int n = 0;
  for (int y = 20; y < 180; ++y)
    for (int x = x0; x < x1; ++x, ++n)
      sum += static_cast<unsigned char>(stv[kHeaderBytes + static_cast<std::size_t>(320 * y + x)]);
  return sum / n;
}

// The tests write their recordings under bare names and then hand dir.path() to the monitor, so
// both must mean the same folder.
class MonitorStream : public ::testing::Test {
 protected:
  TempDir dir;
};

TEST_F(MonitorStream, LongRecordingYieldsEveryPictureInOrderAsTheMenuReceivesIt) {
  Audio audio = Gap(3.0);
  Append(audio, HalfDarkPicture(SstvTestMode::RobotColour36));
  Append(audio, Gap(4.0, 0.05, 1));
  // A mode the program does not receive (Martin 3): heard and named,
  // nothing saved.
  Append(audio, SynthesiseTones(VisHeader(36), ToneWriterOptions{kRateHz, 1, 0.5, 0, 1}));
  Append(audio, Gap(2.0, 0.05, 2));
  Append(audio, OwnBw36Transmission(dir.path()));
  Append(audio, Gap(3.0, 0.05, 3));
  // Martin 3 has no entry here, because it is heard but not saved; an entry for it would shift
  // every later comparison by one.
  std::vector<Expected> expected{{"Robot 36", "2 3"}, {"Robot B/W 36", "2 2"}};
  // The corpus recording and the synthesised picture stand for the same mode and menu keys, so the
  // checks below hold with either.
  if (const auto corpus = CorpusAudio("s2_bars-wedge16.wav")) {
    Append(audio, *corpus);
    expected.push_back({"Scottie 2", "2 6"});
  } else {
    Append(audio, HalfDarkPicture(SstvTestMode::Scottie2));
    expected.push_back({"Scottie 2", "2 6"});
  }
  Append(audio, Gap(2.0));
  Append(audio, FaxCheckerboard());
  expected.push_back({"Fax 480", "1 2"});
  Append(audio, Gap(2.0, 0.05, 4));
  WriteWav("long.wav", audio);

  const MonitorRun run = RunMonitorBinary(dir.path(), {"--json", "--out", "rx", "long.wav"});
  ASSERT_EQ(run.status, 0) << run.err;

  // The order across kinds of event needs the whole log, since JsonEvents picks out one kind at a
  // time. Other kinds of event are passed over.
  std::vector<std::string> order;
  for (auto& e : JsonLog(run.out))
    if (e["event"] == "header" || e["event"] == "heard" || e["event"] == "fax" || e["event"] == "saved")
      order.push_back(e["event"] + " " + e["mode"]);
  EXPECT_EQ(order, (std::vector<std::string>{"header Robot 36", "saved Robot 36", "heard Martin 3",
                                             "header Robot B/W 36", "saved Robot B/W 36", "header Scottie 2",
                                             "saved Scottie 2", "fax Fax 480", "saved Fax 480"}));
  const auto heard = JsonEvents(run.out, "heard");
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].at("vis"), "36");

  const auto saved = JsonEvents(run.out, "saved");
  // This has to stop the test on a mismatch, because the loop indexes expected by the position in
  // saved.
  ASSERT_EQ(saved.size(), expected.size());
  for (std::size_t i = 0; i < saved.size(); ++i) {
    // A copy, since operator[] on a map cannot be used on the const events.
    auto e = saved[i];
    SCOPED_TRACE(e["mode"]);
    EXPECT_EQ(e["partial"], "false");
    const bool fax = e["mode"] == "Fax 480";
    const std::string cutName = "cut" + std::to_string(i) + ".wav";
    // The operator program gets the audio from the very sample where the monitor cut it, and below
    // the same clock correction. With a different start or clock the two pictures could not be
    // expected to match byte for byte.
    CutWav("long.wav", std::stoll(e["cut_sample"]), dir.path() / cutName);
    // A fax is saved as two files and an SSTV picture as one; the names follow from the "pic"
    // typed in the keys below.
    const std::vector<std::string> names =
        fax ? std::vector<std::string>{"pic.a", "pic.b"} : std::vector<std::string>{"pic.stv"};
    const auto menu = QuavelPicture(dir.path() / cutName, expected[i].keys + " {q} S \"pic\" <Enter> Q Q", names,
                                    std::stoi(e["clock_ppm_used"]));
    ASSERT_EQ(menu.size(), names.size());
    if (fax) {
      // A fax is compared whole, while an SSTV frame is compared without its legend columns.
      EXPECT_EQ(Slurp(e["file"]), menu[0]);
      EXPECT_EQ(Slurp(e["file2"]), menu[1]);
    } else {
      EXPECT_EQ(PictureArea(Slurp(e["file"])), PictureArea(menu[0]));
    }
    EXPECT_TRUE(std::filesystem::exists(e["png"]));
    EXPECT_NE(e["png"].find(e["mode"] == "Robot 36" ? "robot36" : ""), std::string::npos);
  }
  // The pictures are the ones sent: the half-dark picture's halves, the
  // fax checkerboard's two levels (two dots a byte; the dark level 2 reads
  // 2 or 3 through the fax grey map).
  const std::string robot = Slurp(saved[0].at("file"));
  // Columns 60..149 and 220..309 keep clear of both the legend and the frame's middle at 160,
  // where dark turns to bright.
  EXPECT_LT(MeanLevel(robot, 60, 150), 15);
  EXPECT_GT(MeanLevel(robot, 220, 310), 45);
  const std::string fax = Slurp(saved.back().at("file")) + Slurp(saved.back().at("file2"));
  // A byte holds two dots of four bits, so FF is two dots of level 15, and 22 or 33 two equal dark
  // dots. Mixed bytes such as 23 are not counted, which is why these are lower bounds and not
  // exact counts.
  EXPECT_GT(std::count(fax.begin(), fax.end(), '\xFF'), 20000);
  EXPECT_GT(std::count_if(fax.begin(), fax.end(), [](char c) { return c == '\x22' || c == '\x33'; }), 20000);
}

TEST_F(MonitorStream, StandardInputGivesWhatTheFileGives) {
  Audio audio = Gap(1.0, 0.05, 5);
  Append(audio, HalfDarkPicture(SstvTestMode::RobotBw8));
  Append(audio, Gap(1.0, 0.05, 6));
  Append(audio, HalfDarkPicture(SstvTestMode::RobotColour36));
  WriteWav("in.wav", audio);
  const MonitorRun fromFile = RunMonitorBinary(dir.path(), {"--json", "--out", "file", "in.wav"});
  // The input "-" is standard input, which is fed from the same WAV file.
  const MonitorRun fromPipe = RunMonitorBinary(dir.path(), {"--json", "--out", "pipe", "-"}, dir.path() / "in.wav");
  ASSERT_EQ(fromFile.status, 0) << fromFile.err;
  ASSERT_EQ(fromPipe.status, 0) << fromPipe.err;
  const auto a = JsonEvents(fromFile.out, "saved"), b = JsonEvents(fromPipe.out, "saved");
  ASSERT_EQ(a.size(), 2u);
  ASSERT_EQ(b.size(), a.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto x = a[i], y = b[i];
    // Where each picture was found and cut must agree as well as its bytes. The paths are not
    // compared, as the runs save into different folders.
    EXPECT_EQ(x["mode"], y["mode"]);
    EXPECT_EQ(x["offset_s"], y["offset_s"]);
    EXPECT_EQ(x["cut_sample"], y["cut_sample"]);
    EXPECT_EQ(Slurp(x["file"]), Slurp(y["file"]));
  }
}

// Recordings of an independent encoder: noisy, at other rates, in stereo.
TEST_F(MonitorStream, CorpusRecordingsInNoiseAndAtOtherRatesAreFound) {
  const std::filesystem::path corpus = QUAVEL_CORPUS_DIR;
  if (!std::filesystem::exists(corpus / "manifest.json")) GTEST_SKIP() << "the corpus is absent";
  const std::vector<std::pair<std::string, std::string>> cases{
      {"r36_rose_snr10.wav", "Robot 36"},   {"s1_logo_snr10.wav", "Scottie 1"},
      {"r36_wizard_48000.wav", "Robot 36"}, {"r36_granite_44100_stereo.wav", "Robot 36"},
      {"s2_bars-wedge16.wav", "Scottie 2"}, {"r8bw_rose.wav", "Robot B/W 8"},
  };
  for (const auto& [file, mode] : cases) {
    SCOPED_TRACE(file);
    // All cases save into the same folder; the count below comes from this run's own log, so
    // earlier pictures do not add to it.
    const MonitorRun run = RunMonitorBinary(dir.path(), {"--json", "--out", "rx", (corpus / file).string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto saved = JsonEvents(run.out, "saved");
    ASSERT_EQ(saved.size(), 1u) << run.out;
    EXPECT_EQ(saved[0].at("mode"), mode);
    EXPECT_EQ(saved[0].at("partial"), "false");
  }
}

TEST_F(MonitorStream, NoiseAloneStartsNothing) {
  // Two noise levels back to back, so the sudden rise at 60 s must not pass for a signal either.
  Audio audio = Gap(60.0, 0.05, 31);
  Append(audio, Gap(60.0, 0.3, 32));
  WriteWav("noise.wav", audio);
  const MonitorRun run = RunMonitorBinary(dir.path(), {"--json", "--out", "rx", "noise.wav"});
  ASSERT_EQ(run.status, 0) << run.err;
  for (const char* kind : {"header", "heard", "fax", "saved"})
    EXPECT_TRUE(JsonEvents(run.out, kind).empty()) << run.out;
}

TEST_F(MonitorStream, HeaderFollowedBySilenceDoesNotHoldTheMonitor) {
  Audio audio = SynthesiseTones(VisHeader(2), ToneWriterOptions{kRateHz, 1, 0.5, 0, 1});
  Append(audio, Gap(60.0));
  Append(audio, HalfDarkPicture(SstvTestMode::RobotBw8));
  WriteWav("lone.wav", audio);
  const MonitorRun run = RunMonitorBinary(dir.path(), {"--json", "--out", "rx", "lone.wav"});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto saved = JsonEvents(run.out, "saved");
  ASSERT_EQ(saved.size(), 2u) << run.out;
  EXPECT_EQ(saved[0].at("partial"), "true");
  EXPECT_EQ(saved[1].at("partial"), "false");
  // The lone header comes before 60 s of silence, so an offset above 60 s shows that the whole
  // picture is the one sent after it.
  EXPECT_GT(std::stod(saved[1].at("offset_s")), 60.0);
}

// A live stream on standard input stopped by a signal while a picture comes
// in: the picture is saved as far as it came, marked partial.
class MonitorStop : public ::testing::TestWithParam<int> {
 protected:
  TempDir dir;
};

TEST_P(MonitorStop, PictureInProgressIsSavedPartial) {
  Audio audio = Gap(0.5);
  Append(audio, HalfDarkPicture(SstvTestMode::RobotColour36));
  WriteWav("whole.wav", audio);
  const std::string wav = Slurp("whole.wav");
  // Cutting the bytes leaves the WAV header at the front intact, so the monitor can open the
  // stream and then runs out of data mid-picture.
  const std::string firstHalf = wav.substr(0, wav.size() / 2);

  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const std::string out = (dir.path() / "log.txt").string();
  const std::string binary = QUAVEL_MONITOR_BINARY;
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(fds[0], 0);
    // If the child kept its own copy of the write end, its standard input could never reach an
    // end.
    close(fds[1]);
    const int log = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(log, 1);
    setenv("XDG_CONFIG_HOME", kNoSettingsFolder, 1);
    // A pending alarm survives execl, so a monitor that hangs is killed after 120 s and waitpid
    // below returns.
    alarm(120);
    execl(binary.c_str(), binary.c_str(), "--json", "--out", "rx", "-", static_cast<char*>(nullptr));
    // Reached when execl fails. _exit leaves without running the test program's own exit handlers
    // a second time in the child.
    _exit(127);
  }
  // With the parent's read end closed, a write to a monitor that has died fails instead of
  // blocking for good.
  close(fds[0]);
  ASSERT_EQ(write(fds[1], firstHalf.data(), firstHalf.size()), static_cast<ssize_t>(firstHalf.size()));
  // The stream stays open, as a live one does; wait for the header.
  for (int i = 0; i < 1000 && Slurp(out).find("\"header\"") == std::string::npos; ++i) usleep(10'000);
  // The wait above lasts about 10 s at most (1000 sleeps of 10 ms). The signal must not go out
  // before the header is logged, or there would be no picture in progress to save.
  ASSERT_NE(Slurp(out).find("\"header\""), std::string::npos);
  kill(child, GetParam());
  int status = 0;
  waitpid(child, &status, 0);
  // The write end is closed after the monitor has ended, so it was the signal that stopped it and
  // not the end of its input.
  close(fds[1]);
  // A monitor killed outright by the signal would not count as exited; it has to catch the signal,
  // save and return 0.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const auto saved = JsonEvents(Slurp(out), "saved");
  ASSERT_EQ(saved.size(), 1u) << Slurp(out);
  auto e = saved[0];
  EXPECT_EQ(e["partial"], "true");
  EXPECT_NE(e["png"].find("-partial"), std::string::npos);
  EXPECT_EQ(JsonEvents(Slurp(out), "stopped").size(), 1u);
  EXPECT_NE(Slurp(dir.path() / "rx/index.html").find("(partial)"), std::string::npos);
}

// The generator gives each case a readable name; GoogleTest wants such names unique and free of
// spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Signals, MonitorStop, ::testing::Values(SIGINT, SIGTERM), [](const auto& info) {
  return std::string(info.param == SIGINT ? "Interrupt" : "Terminate");
});

}  // namespace
}  // namespace quavel::test
