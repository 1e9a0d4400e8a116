// The folder's ledger: a JSON Lines file of named fields, an old
// tab-separated ledger carried over once with every line kept, a line that is
// not a picture's record told on standard error and kept as it stands; and
// the picture store's folder made through the file layer's fault seam.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/monitor/picture_store.h"
#include "platform/file_error.h"
#include "platform/file_faults.h"
#include "tests/monitor/monitor_fixtures.h"
#include "tests/support/test_rig.h"

namespace quavel::test {
namespace {

using Json = nlohmann::json;

std::vector<std::string> FileLines(const std::filesystem::path& path) {
  std::vector<std::string> lines;
  std::istringstream in(Slurp(path));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

void Put(const std::filesystem::path& path, const std::string& text) {
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

monitor::PictureFacts NewPicture() {
  monitor::PictureFacts facts;
  facts.utc = 1'800'000'000;
  facts.mode = "Robot B/W 8";
  facts.slug = "robotbw8";
  facts.durationS = 8;
  facts.snrDb = 20;
  return facts;
}

// Saves one new (blank) picture into `folder`; what the store told goes to
// `report`.
monitor::SavedPicture SaveOne(const std::string& folder, std::ostringstream& report,
                              std::vector<monitor::SavedPicture>* ledger = nullptr) {
  monitor::PictureStore store(folder, report);
  const auto banks = std::make_unique<Banks>();
  monitor::SavedPicture saved = store.Save(*banks, NewPicture());
  if (ledger) *ledger = store.Ledger();
  return saved;
}

class MonitorLedger : public ::testing::Test {
 protected:
  TempDir dir;
};

TEST_F(MonitorLedger, OldTabSeparatedLedgerIsCarriedOverLineByLine) {
  const std::string fitted =
      "2025-06-01T12:35:06Z\t10.000\tScottie 1\tscottie1\t0\t109.600\t12.5\t18.3\t0\t"
      "20250601-123506Z-scottie1.png\t20250601-123506Z-scottie1.thumb.png\trx000001.stv";
  const std::string fax =
      "2025-06-02T08:00:00Z\t3.250\tFax 480\tfax480\t1\t139.000\t-\t9.0\t1\t"
      "20250602-080000Z-fax480-partial.png\t20250602-080000Z-fax480-partial.thumb.png\trx000002.a,rx000002.b";
  const std::string broken = "2025-06-03T00:00:00Z\tnot a number\tRobot 36";
  Put("rx/gallery.tsv", fitted + "\n" + broken + "\n" + fax + "\n");
  for (const char* name : {"rx000001.stv", "rx000002.a", "rx000002.b"}) Put(std::string("rx/") + name, "");

  std::ostringstream report;
  std::vector<monitor::SavedPicture> ledger;
  const monitor::SavedPicture saved = SaveOne("rx", report, &ledger);
  EXPECT_FALSE(saved.galleryError) << *saved.galleryError;
  EXPECT_EQ(saved.pictureFiles, std::vector<std::string>{"rx000003.stv"}) << "numbered on from the folder";
  EXPECT_FALSE(std::filesystem::exists("rx/gallery.tsv")) << "carried over once";
  const std::string told = report.str();
  EXPECT_NE(told.find("rx/gallery.tsv line 2 does not parse"), std::string::npos) << told;
  EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << told;

  // Every old line is a line of the new ledger; the broken one as it stood.
  const auto lines = FileLines("rx/gallery.jsonl");
  ASSERT_EQ(lines.size(), 4u);
  std::vector<Json> records;
  for (const std::string& line : lines) records.push_back(Json::parse(line));
  EXPECT_EQ(records[0], Json({{"tsv", broken}}));
  const Json& first = records[1];
  EXPECT_EQ(first["utc"], "2025-06-01T12:35:06Z");
  EXPECT_EQ(first["offset_s"], 10.0);
  EXPECT_EQ(first["mode"], "Scottie 1");
  EXPECT_EQ(first["fax"], false);
  EXPECT_EQ(first["duration_s"], 109.6);
  EXPECT_EQ(first["clock_ppm"], 12.5);
  EXPECT_EQ(first["snr_db"], 18.3);
  EXPECT_EQ(first["files"], Json({"rx000001.stv"}));
  const Json& second = records[2];
  EXPECT_EQ(second["fax"], true);
  EXPECT_EQ(second["partial"], true);
  EXPECT_FALSE(second.contains("clock_ppm")) << "not fitted";
  EXPECT_EQ(second["files"], Json({"rx000002.a", "rx000002.b"}));
  EXPECT_EQ(second["png"], "20250602-080000Z-fax480-partial.png");
  EXPECT_EQ(records[3]["files"], Json({"rx000003.stv"}));

  ASSERT_EQ(ledger.size(), 3u);
  const std::string html = Slurp("rx/index.html");
  EXPECT_NE(html.find("3 pictures"), std::string::npos);
  EXPECT_NE(html.find("+13 ppm"), std::string::npos) << "the carried-over clock error";
  EXPECT_NE(html.find("rx000002.a rx000002.b"), std::string::npos);

  // The next run reads the new ledger: the same pictures, the kept line told
  // again and written back unchanged.
  std::ostringstream again;
  SaveOne("rx", again, &ledger);
  EXPECT_NE(again.str().find("rx/gallery.jsonl line 1 is not a picture's record"), std::string::npos) << again.str();
  const auto after = FileLines("rx/gallery.jsonl");
  ASSERT_EQ(after.size(), 5u);
  for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(after[i], lines[i]) << "line " << i + 1;
  ASSERT_EQ(ledger.size(), 4u);
  EXPECT_EQ(ledger[0].facts.clockPpm, 12.5);
  EXPECT_EQ(ledger[1].facts.clockPpm, std::nullopt);
  EXPECT_EQ(ledger[1].facts.offsetS, 3.25);
}

TEST_F(MonitorLedger, LinesThatAreNotRecordsAreToldAndKept) {
  // A first picture gives a good record to stand beside each bad line.
  std::ostringstream quiet;
  SaveOne("good", quiet);
  const std::string good = FileLines("good/gallery.jsonl").at(0);
  Json noPng = Json::parse(good);
  noPng.erase("png");
  Json badTime = Json::parse(good);
  badTime["utc"] = "yesterday";
  Json textNumber = Json::parse(good);
  textNumber["snr_db"] = "20";
  const std::vector<std::string> badLines{"{\"utc\":\"2026-", "not json at all", "[1, 2, 3]",
                                          noPng.dump(),       badTime.dump(),    textNumber.dump()};
  for (const std::string& bad : badLines) {
    SCOPED_TRACE(bad);
    std::filesystem::remove_all("rx");
    Put("rx/gallery.jsonl", good + "\n" + bad + "\n");
    std::ostringstream report;
    std::vector<monitor::SavedPicture> ledger;
    SaveOne("rx", report, &ledger);
    EXPECT_EQ(report.str(),
              "quavel-monitor: rx/gallery.jsonl line 2 is not a picture's record; it is kept as it stands and left "
              "out of the gallery\n");
    EXPECT_EQ(ledger.size(), 2u);
    const auto lines = FileLines("rx/gallery.jsonl");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], bad) << "kept first, as it stood";
    EXPECT_EQ(lines[1], good);
  }
}

// The folder is made through the file layer: a failure there is the
// picture's FileError, named, and nothing is written.
TEST_F(MonitorLedger, FolderThatCannotBeMadeIsAFileError) {
  for (const int error : {EACCES, ENOSPC}) {
    SCOPED_TRACE(error);
    files::ArmFileFaults({1, error, true, files::FileCall::MakeDirectory});
    std::ostringstream report;
    try {
      SaveOne("deep/rx", report);
      ADD_FAILURE() << "saved";
    } catch (const FileError& failure) {
      EXPECT_EQ(std::string(failure.what()),
                "Cannot make the folder deep/rx (" + std::string(std::strerror(error)) + ")");
    }
    files::DisarmFileFaults();
    EXPECT_FALSE(std::filesystem::exists("deep"));
  }
  Put("file", "x");
  for (const std::string folder : {"file", "file/rx"}) {
    std::ostringstream report;
    try {
      SaveOne(folder, report);
      ADD_FAILURE() << folder << " saved";
    } catch (const FileError& failure) {
      EXPECT_EQ(std::string(failure.what()), "Cannot make the folder " + folder + " (Not a directory)");
    }
  }
  std::ostringstream report;
  EXPECT_EQ(SaveOne("a/b/c", report).pictureFiles, std::vector<std::string>{"rx000001.stv"});
  EXPECT_TRUE(std::filesystem::exists("a/b/c/rx000001.stv"));
}

}  // namespace
}  // namespace quavel::test
