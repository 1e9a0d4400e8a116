// Saving: a disk that fills mid-run loses nothing saved before it, leaves no
// half-written file, and the monitor goes on listening; the folder's ledger
// carries earlier runs into the gallery; a partial picture at the input's end.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "app/monitor/audio_input.h"
#include "app/monitor/monitor_run.h"
#include "app/monitor/picture_store.h"
#include "platform/file_faults.h"
#include "tests/monitor/monitor_fixtures.h"
#include "tests/support/test_rig.h"

namespace quavel::test {
namespace {

using monitor::MonitorOptions;
using monitor::MonitorSummary;

// Runs the monitor in this process over `wav` into folder "rx".
int RunInProcess(const std::string& wav, std::string& out, MonitorSummary& summary) {
  // The monitor runs inside the test process so that file faults armed here also reach its own
  // writes.
  MonitorOptions options;
  options.input = wav;
  options.outDir = "rx";
  options.log = monitor::LogStyle::Json;
  monitor::AudioInput input(wav);
  std::ostringstream log, err;
  // Never set, so the run ends only when the recording does.
  const std::atomic<bool> stop{false};
  const int status = monitor::RunMonitor(options, input, log, err, stop, &summary);
  // The log is handed back whatever the status, because the disk tests read it after runs that
  // fail.
  out = log.str();
  return status;
}

// Maps file name to content, so two states of the folder can be compared byte for byte.
std::map<std::string, std::string> FolderFiles(const std::filesystem::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    files[entry.path().filename().string()] = Slurp(entry.path());
  return files;
}

std::uint64_t WritesIn(const std::vector<files::FileCall>& log) {
  return static_cast<std::uint64_t>(std::count(log.begin(), log.end(), files::FileCall::Write));
}

Audio ThreePictures() {
  Audio audio = Gap(0.5);
  for (int i = 0; i < 3; ++i) {
    Append(audio, HalfDarkPicture(SstvTestMode::RobotBw8));
    // Each gap gets its own seed, 20 to 22, so the noise differs between gaps but not between
    // runs.
    Append(audio, Gap(1.0, 0.05, static_cast<unsigned>(20 + i)));
  }
  return audio;
}

// Checks the folder after a run in which some saves failed: the first
// picture's files as a clean run left them, no temporary file, and a gallery
// that lists exactly the pictures whose files are there.
void ExpectNothingLost(const std::map<std::string, std::string>& firstPicture, const MonitorSummary& summary) {
  const auto now = FolderFiles("rx");
  for (const auto& [name, bytes] : firstPicture) {
    // The assertion leaves the function before at() could throw on a missing name.
    ASSERT_TRUE(now.count(name)) << name << " was lost";
    EXPECT_TRUE(now.at(name) == bytes) << name << " changed";
  }
  for (const auto& [name, bytes] : now) {
    EXPECT_EQ(name.find(".tmp"), std::string::npos) << "left behind: " << name;
    EXPECT_NE(name[0], '.') << "left behind: " << name;
  }
  const std::string html = now.at("index.html");
  // The page's count includes its noun and comma, so "1 picture," cannot match a page that says "1
  // pictures,".
  EXPECT_NE(html.find(std::to_string(summary.pictures) + (summary.pictures == 1 ? " picture," : " pictures,")),
            std::string::npos)
      << html;
  int stv = 0;
  for (const auto& [name, bytes] : now) {
    if (!name.ends_with(".stv")) continue;
    ++stv;
    EXPECT_NE(html.find(name), std::string::npos) << name << " saved but not in the gallery";
  }
  // Together with the count on the page this ties three numbers together: files in the folder,
  // pictures in the summary and pictures the gallery announces.
  EXPECT_EQ(stv, summary.pictures);
}

class MonitorDiskFull : public ::testing::Test {
 protected:
  TempDir dir;
};

// Every write of the second picture's save failing in turn (a disk that is
// full once), then a disk that stays full.
TEST_F(MonitorDiskFull, EarlierPicturesStayWholeAndListeningGoesOn) {
  // Clean runs first: how many writes one picture's save makes, and what
  // the first picture of the three leaves in the folder.
  Audio one = Gap(0.5);
  Append(one, HalfDarkPicture(SstvTestMode::RobotBw8));
  WriteWav("one.wav", one);
  WriteWav("three.wav", ThreePictures());
  std::string out;
  MonitorSummary summary;
  files::ArmFileFaults({});
  ASSERT_EQ(RunInProcess("one.wav", out, summary), 0) << out;
  const std::uint64_t writesOfOne = WritesIn(files::FileCallLog());
  std::filesystem::remove_all("rx");
  ASSERT_EQ(RunInProcess("three.wav", out, summary), 0) << out;
  // Two pictures more, the same writes at the run's end.
  const std::uint64_t writesPerPicture = (WritesIn(files::FileCallLog()) - 2 * writesOfOne) / 2;
  ASSERT_GE(writesPerPicture, 5u) << "the picture file, the PNG, its thumbnail, the ledger and the gallery";
  std::map<std::string, std::string> firstPicture;
  for (auto& e : JsonLog(out)) {
    if (e["event"] != "saved" || !firstPicture.empty()) continue;
    for (const std::string& path : {e["file"], e["png"]})
      firstPicture[std::filesystem::path(path).filename()] = Slurp(path);
  }
  ASSERT_EQ(firstPicture.size(), 2u);

  for (std::uint64_t failing = 1; failing <= writesPerPicture + 1; ++failing) {
    const bool sticky = failing > writesPerPicture;
    SCOPED_TRACE(sticky ? std::string("the disk stays full") : "write " + std::to_string(failing) + " fails");
    std::filesystem::remove_all("rx");
    files::ArmFileFaults({writesPerPicture + (sticky ? 1 : failing), ENOSPC, sticky, files::FileCall::Write});
    const int status = RunInProcess("three.wav", out, summary);
    files::DisarmFileFaults();
    EXPECT_EQ(status, 1);
    EXPECT_NE(out.find("\"event\":\"error\""), std::string::npos) << out;
    int headers = 0;
    for (auto& e : JsonLog(out)) headers += e["event"] == "header";
    EXPECT_EQ(headers, 3) << "listening goes on after a failed save";
    if (sticky) {
      EXPECT_EQ(summary.pictures, 1);
      EXPECT_EQ(summary.fileErrors, 2);
    } else {
      EXPECT_TRUE(summary.pictures == 2 || summary.pictures == 3) << summary.pictures;
      EXPECT_EQ(summary.fileErrors, 1);
    }
    ExpectNothingLost(firstPicture, summary);
  }
}

class MonitorFolder : public ::testing::Test {
 protected:
  TempDir dir;
};

TEST(Gallery, NewestPictureFirstWhateverTheOrderSaved) {
  std::vector<monitor::SavedPicture> ledger(3);
  // The times are neither rising nor falling in ledger order, so neither keeping nor reversing
  // that order would pass.
  const std::time_t times[] = {1'700'000'000, 1'800'000'000, 1'600'000'000};
  const char* names[] = {"middle.png", "newest.png", "oldest.png"};
  for (int i = 0; i < 3; ++i) {
    ledger[i].facts.utc = times[i];
    // Characters with a meaning in HTML, to show that text from the ledger is escaped before it
    // reaches the page.
    ledger[i].facts.mode = "Robot <36> & co";
    ledger[i].png = names[i];
    ledger[i].thumbnail = names[i];
  }
  const std::string html = monitor::GalleryHtml(ledger);
  EXPECT_LT(html.find("newest.png"), html.find("middle.png"));
  EXPECT_LT(html.find("middle.png"), html.find("oldest.png"));
  EXPECT_NE(html.find("Robot &lt;36&gt; &amp; co"), std::string::npos);
  EXPECT_EQ(html.find("<36>"), std::string::npos);
  EXPECT_EQ(html.find("<script"), std::string::npos);
}

TEST_F(MonitorFolder, LaterRunsAddToTheGalleryAndNumberOnward) {
  Audio one = Gap(0.5);
  Append(one, HalfDarkPicture(SstvTestMode::RobotBw8));
  WriteWav("one.wav", one);
  std::string out;
  MonitorSummary summary;
  ASSERT_EQ(RunInProcess("one.wav", out, summary), 0);
  // The same recording again: the second run must take the next number instead of writing over
  // rx000001.stv.
  ASSERT_EQ(RunInProcess("one.wav", out, summary), 0);
  const auto files = FolderFiles("rx");
  EXPECT_TRUE(files.count("rx000001.stv"));
  EXPECT_TRUE(files.count("rx000002.stv"));
  const std::string html = files.at("index.html");
  const auto second = html.find("rx000002.stv"), first = html.find("rx000001.stv");
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(second, std::string::npos);
  EXPECT_LT(second, first) << "newest first";
  EXPECT_NE(html.find("2 pictures"), std::string::npos);
}

// The picture's time: the recording's own date where it carries one, else
// its modification time minus its length.
TEST_F(MonitorFolder, PicturesAreNamedByTheRecordingsUtcTime) {
  // Ten seconds of silence put the header 10 s after the recording begins, so a name made from the
  // bare start time would be wrong.
  Audio audio = Gap(10.0);
  Append(audio, HalfDarkPicture(SstvTestMode::RobotBw8));
  WriteWav("dated.wav", audio);
  SNDFILE* f = nullptr;
  {
    SF_INFO info{};
    info.samplerate = kRateHz;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    f = sf_open("bext.wav", SFM_WRITE, &info);
    ASSERT_NE(f, nullptr);
    SF_BROADCAST_INFO bext{};
    // These fields have a fixed width and no terminator, so exactly 10 and 8 characters are
    // copied.
    std::memcpy(bext.origination_date, "2025-06-01", 10);
    std::memcpy(bext.origination_time, "12:34:56", 8);
    // The date block goes in before the audio, since the library does not accept it once samples
    // have been written.
    ASSERT_EQ(sf_command(f, SFC_SET_BROADCAST_INFO, &bext, sizeof bext), SF_TRUE);
    sf_writef_float(f, audio.data(), static_cast<sf_count_t>(audio.size()));
    sf_close(f);
  }
  // Modified at 2024-03-10 08:00:00 UTC; the recording is 18.0 s long.
  const auto modified = std::chrono::file_clock::from_sys(std::chrono::sys_seconds{std::chrono::seconds{1710057600}});
  // Set after the file is written, as writing would move the time again.
  std::filesystem::last_write_time("dated.wav", modified);
  const double length = static_cast<double>(audio.size()) / kRateHz;

  std::string out;
  MonitorSummary summary;
  ASSERT_EQ(RunInProcess("bext.wav", out, summary), 0);
  std::string png;
  for (auto& e : JsonLog(out))
    if (e["event"] == "saved") png = std::filesystem::path(e["png"]).filename();
  EXPECT_EQ(png.substr(0, 16), "20250601-123506Z") << png;  // 12:34:56 + the 10 s before the header

  ASSERT_EQ(RunInProcess("dated.wav", out, summary), 0);
  for (auto& e : JsonLog(out))
    if (e["event"] == "saved") png = std::filesystem::path(e["png"]).filename();
  // End of the recording, less its length, plus the 10 s before the header. With a length of 18
  // whole seconds that is 1710057592, or 07:59:52 UTC.
  const std::time_t begins = 1710057600 - static_cast<std::time_t>(length) + 10;
  std::tm tm{};
  gmtime_r(&begins, &tm);
  char expected[32];
  std::strftime(expected, sizeof expected, "%Y%m%d-%H%M%SZ", &tm);
  // The first 16 characters are the date, a dash, the time and the Z; what follows in the name is
  // not tested here.
  EXPECT_EQ(png.substr(0, 16), expected) << png;
}

TEST_F(MonitorFolder, PictureCutOffByTheInputsEndIsSavedAsPartial) {
  Audio audio = Gap(0.5);
  Audio picture = HalfDarkPicture(SstvTestMode::RobotColour36);
  // Half of the samples are kept, header included, so the input ends in the middle of the picture.
  picture.resize(picture.size() / 2);
  Append(audio, picture);
  WriteWav("half.wav", audio);
  std::string out;
  MonitorSummary summary;
  ASSERT_EQ(RunInProcess("half.wav", out, summary), 0);
  EXPECT_EQ(summary.pictures, 1);
  EXPECT_EQ(summary.partial, 1);
  std::map<std::string, std::string> saved;
  for (auto& e : JsonLog(out))
    if (e["event"] == "saved") saved = e;
  EXPECT_EQ(saved["partial"], "true");
  EXPECT_NE(saved["png"].find("-partial"), std::string::npos);
  // The received half is there, the rest of the frame is still black.
  const std::string stv = Slurp(saved["file"]);
  // Dots start after 7 bytes, one byte each and 320 to a row: dot (280, 20) is byte 7 + 6400 + 280
  // = 6687. The cast keeps values above 127 from turning negative.
  auto level = [&](int x, int y) { return static_cast<unsigned char>(stv[7 + static_cast<std::size_t>(320 * y + x)]); };
  // Dot 280 lies in the right half, sent at level 55, and row 20 comes well before the cut; 40
  // leaves room for decoding error while still excluding the dark half's 5. Row 190 was never
  // sent.
  EXPECT_GT(level(280, 20), 40);
  EXPECT_EQ(level(280, 190), 0);
  EXPECT_NE(Slurp("rx/index.html").find("(partial)"), std::string::npos);
}

// A run stopped between saving a picture and listing it: the next run lists
// it at its start, from its files, even when it receives nothing itself.
TEST_F(MonitorFolder, PictureSavedButNotListedIsListedAtTheNextStart) {
  Audio one = Gap(0.5);
  Append(one, HalfDarkPicture(SstvTestMode::RobotColour36));
  WriteWav("one.wav", one);
  WriteWav("silence.wav", Gap(2.0));
  std::string out;
  MonitorSummary summary;
  ASSERT_EQ(RunInProcess("one.wav", out, summary), 0);
  ASSERT_EQ(RunInProcess("one.wav", out, summary), 0);
  std::map<std::string, std::string> second;
  for (auto& e : JsonLog(out))
    if (e["event"] == "saved") second = e;
  ASSERT_FALSE(second.empty());
  // The second picture's record and entry gone, as if the run had been
  // killed before it wrote them.
  const std::string ledger = Slurp("rx/gallery.jsonl");
  const std::string firstLine = ledger.substr(0, ledger.find('\n') + 1);
  std::ofstream("rx/gallery.jsonl", std::ios::trunc) << firstLine;
  ASSERT_EQ(RunInProcess("silence.wav", out, summary), 0) << out;
  EXPECT_EQ(summary.pictures, 0);
  const std::string html = Slurp("rx/index.html");
  EXPECT_NE(html.find("2 pictures"), std::string::npos) << html;
  const std::string png = std::filesystem::path(second["png"]).filename();
  EXPECT_NE(html.find("<a href=\"" + png + "\"><img"), std::string::npos) << html;
  EXPECT_NE(html.find("not known"), std::string::npos) << "its duration, clock and SNR are not known";
  const std::string now = Slurp("rx/gallery.jsonl");
  EXPECT_EQ(now.rfind(firstLine, 0), 0u) << "the first record as it stood";
  const auto record = nlohmann::json::parse(now.substr(firstLine.size()));
  EXPECT_EQ(record["files"], nlohmann::json({std::filesystem::path(second["file"]).filename()}));
  EXPECT_EQ(record["mode"], "Robot 36");
  EXPECT_EQ(record["recovered"], true);
  // Listed once: a later start finds nothing more to add.
  ASSERT_EQ(RunInProcess("silence.wav", out, summary), 0);
  EXPECT_EQ(Slurp("rx/gallery.jsonl"), now);
}

}  // namespace
}  // namespace quavel::test
