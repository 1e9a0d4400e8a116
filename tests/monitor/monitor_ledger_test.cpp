// The folder's ledger: a JSON Lines file of named fields, an old
// tab-separated ledger carried over once with every line kept, a line that is
// not a picture's record told on standard error and kept as it stands, a
// ledger that cannot be read set aside and begun anew, pictures it misses
// listed from their files, links only to the folder's own files; and the
// picture store's folder made through the file layer's fault seam.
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

#include "app/monitor/audio_input.h"
#include "app/monitor/picture_store.h"
#include "app/monitor/unlisted_pictures.h"
#include "platform/file_error.h"
#include "platform/file_faults.h"
#include "tests/monitor/monitor_fixtures.h"
#include "tests/support/test_rig.h"

namespace quavel::test {
namespace {

using Json = nlohmann::json;

std::vector<std::string> FileLines(const std::filesystem::path& path) {
  // Line ends are dropped and an empty line counts as a line, so the sizes the tests compare are
  // the numbers of lines in the file.
  std::vector<std::string> lines;
  std::istringstream in(Slurp(path));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

void Put(const std::filesystem::path& path, const std::string& text) {
  // A bare name such as "file" has no parent folder to make; "rx/gallery.jsonl/inside" makes a
  // folder where the ledger's file would be.
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

monitor::PictureFacts NewPicture() {
  monitor::PictureFacts facts;
  // 2027-01-15 08:00:00 UTC, which is where the 20270115-080000Z in the expected PNG names comes
  // from. The clock error is left unset.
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
  // A new store for each call, so whatever an earlier call saved has to come back from the files
  // in the folder and not from memory.
  monitor::PictureStore store(folder, report);
  const auto banks = std::make_unique<Banks>();
  monitor::SavedPicture saved = store.Save(*banks, NewPicture());
  // Taken after the save, so the list includes the new picture: two records carried over give
  // three.
  if (ledger) *ledger = store.Ledger();
  return saved;
}

class MonitorLedger : public ::testing::Test {
 protected:
  TempDir dir;
};

TEST_F(MonitorLedger, OldTabSeparatedLedgerIsCarriedOverLineByLine) {
  // The fields in order: time, offset, mode, slug, fax flag, duration, clock error, signal to
  // noise, partial flag, PNG, thumbnail and picture files. The flags are 0 or 1.
  const std::string fitted =
      "2025-06-01T12:35:06Z\t10.000\tScottie 1\tscottie1\t0\t109.600\t12.5\t18.3\t0\t"
      "20250601-123506Z-scottie1.png\t20250601-123506Z-scottie1.thumb.png\trx000001.stv";
  // Differs from the first line where the format has a choice: both flags set, "-" for a clock
  // error that was not fitted, and two picture files parted by a comma.
  const std::string fax =
      "2025-06-02T08:00:00Z\t3.250\tFax 480\tfax480\t1\t139.000\t-\t9.0\t1\t"
      "20250602-080000Z-fax480-partial.png\t20250602-080000Z-fax480-partial.thumb.png\trx000002.a,rx000002.b";
  // Too few fields, and text where the offset belongs. It stands between the two good lines, so
  // the test sees both that the right line number is told and that the line after it is still
  // read.
  const std::string broken = "2025-06-03T00:00:00Z\tnot a number\tRobot 36";
  Put("rx/gallery.tsv", fitted + "\n" + broken + "\n" + fax + "\n");
  // Empty files are enough: their names show that numbers 1 and 2 are taken, so the new picture
  // becomes rx000003.
  for (const char* name : {"rx000001.stv", "rx000002.a", "rx000002.b"}) Put(std::string("rx/") + name, "");

  std::ostringstream report;
  std::vector<monitor::SavedPicture> ledger;
  const monitor::SavedPicture saved = SaveOne("rx", report, &ledger);
  EXPECT_FALSE(saved.galleryError) << *saved.galleryError;
  EXPECT_EQ(saved.pictureFiles, std::vector<std::string>{"rx000003.stv"}) << "numbered on from the folder";
  EXPECT_FALSE(std::filesystem::exists("rx/gallery.tsv")) << "carried over once";
  const std::string told = report.str();
  EXPECT_NE(told.find("rx/gallery.tsv line 2 does not parse"), std::string::npos) << told;
  // One line end means one message: the two good lines and the carrying over itself are not
  // reported.
  EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << told;

  // Every old line is a line of the new ledger; the broken one as it stood.
  const auto lines = FileLines("rx/gallery.jsonl");
  // The broken line, the two that were carried over, and the picture just saved.
  ASSERT_EQ(lines.size(), 4u);
  std::vector<Json> records;
  for (const std::string& line : lines) records.push_back(Json::parse(line));
  // The old text is wrapped in an object, so the new file stays valid JSON on every line and the
  // text can be had back exactly.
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
  // An unknown value is left out of the record, not written as zero, which would read as a perfect
  // clock.
  EXPECT_FALSE(second.contains("clock_ppm")) << "not fitted";
  EXPECT_EQ(second["files"], Json({"rx000002.a", "rx000002.b"}));
  EXPECT_EQ(second["png"], "20250602-080000Z-fax480-partial.png");
  EXPECT_EQ(records[3]["files"], Json({"rx000003.stv"}));

  ASSERT_EQ(ledger.size(), 3u);
  const std::string html = Slurp("rx/index.html");
  EXPECT_NE(html.find("3 pictures"), std::string::npos);
  // 12.5 is shown rounded away from zero. A plain "%.0f" would round the half to the even number
  // and print 12.
  EXPECT_NE(html.find("+13 ppm"), std::string::npos) << "the carried-over clock error";
  EXPECT_NE(html.find("rx000002.a rx000002.b"), std::string::npos);

  // The next run reads the new ledger: the same pictures, the kept line told
  // again and written back unchanged.
  std::ostringstream again;
  SaveOne("rx", again, &ledger);
  EXPECT_NE(again.str().find("rx/gallery.jsonl line 1 is not a picture's record"), std::string::npos) << again.str();
  const auto after = FileLines("rx/gallery.jsonl");
  ASSERT_EQ(after.size(), 5u);
  // All four earlier lines must come back byte for byte, the one that is not a picture included;
  // the fifth is the new picture.
  for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(after[i], lines[i]) << "line " << i + 1;
  // Two carried over and two saved here. The kept line is not in this list, so index 0 is the
  // Scottie picture, although its record is the second line of the file.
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
  // Three copies of the good record with one fault each: a missing field, a time that does not
  // parse, and a number given as text. Each is valid JSON, so it has to be refused by its fields.
  Json noPng = Json::parse(good);
  noPng.erase("png");
  Json badTime = Json::parse(good);
  badTime["utc"] = "yesterday";
  Json textNumber = Json::parse(good);
  textNumber["snr_db"] = "20";
  // The first three are refused earlier: one is cut off, one is not JSON, and one is JSON but not
  // an object.
  const std::vector<std::string> badLines{"{\"utc\":\"2026-", "not json at all", "[1, 2, 3]",
                                          noPng.dump(),       badTime.dump(),    textNumber.dump()};
  for (const std::string& bad : badLines) {
    SCOPED_TRACE(bad);
    std::filesystem::remove_all("rx");
    Put("rx/gallery.jsonl", good + "\n" + bad + "\n");
    std::ostringstream report;
    std::vector<monitor::SavedPicture> ledger;
    SaveOne("rx", report, &ledger);
    // The whole text is compared, so a second message would fail as well. The good record's files
    // are in "good" and not in "rx", and that is not reported either.
    EXPECT_EQ(report.str(),
              "quavel-monitor: rx/gallery.jsonl line 2 is not a picture's record; it is kept as it stands and left "
              "out of the gallery\n");
    // The good record and the new picture; the bad line is in the file but not in the list.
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
      // The message names the folder that was asked for, deep/rx, even though its parent deep does
      // not exist either.
      EXPECT_EQ(std::string(failure.what()),
                "Cannot make the folder deep/rx (" + std::string(std::strerror(error)) + ")");
    }
    // Comes after the try block, so the fault is gone whether or not the save threw, and the next
    // round arms its own.
    files::DisarmFileFaults();
    EXPECT_FALSE(std::filesystem::exists("deep"));
  }
  // Now a real obstacle instead of an armed one: a plain file stands at the folder's own name,
  // then at its parent's. Both must give the same reason, "Not a directory", also where the name
  // itself is taken.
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
  // With nothing in the way the same call makes several levels of folders at once.
  std::ostringstream report;
  EXPECT_EQ(SaveOne("a/b/c", report).pictureFiles, std::vector<std::string>{"rx000001.stv"});
  EXPECT_TRUE(std::filesystem::exists("a/b/c/rx000001.stv"));
}

// A ledger that cannot be read is told once, renamed aside (never deleted)
// and a new one begun, so this picture and later ones are listed.
TEST_F(MonitorLedger, UnreadableLedgerIsSetAsideAndANewOneBegun) {
  struct Case {
    const char* what;
    bool directory;  // else a read of the file fails with EIO
  };
  for (const Case& c : {Case{"a folder at its name", true}, Case{"a failing read", false}}) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all("rx");
    // Put makes gallery.jsonl a folder with a file inside, so reading the ledger fails without an
    // armed fault. The file inside later shows that the folder was moved whole.
    if (c.directory) Put("rx/gallery.jsonl/inside", "kept");
    else Put("rx/gallery.jsonl", "{\"old\": 1}\n");
    if (!c.directory) files::ArmFileFaults({1, EIO, false, files::FileCall::Read});
    std::ostringstream report;
    const monitor::SavedPicture saved = SaveOne("rx", report);
    // Disarmed before the results are read and before the second save, which has to read the new
    // ledger normally.
    files::DisarmFileFaults();
    EXPECT_FALSE(saved.galleryError) << *saved.galleryError;
    const std::string told = report.str();
    // rfind with position 0 looks at the start of the text alone, so the message must begin with
    // these words.
    EXPECT_EQ(told.rfind("quavel-monitor: Cannot read rx/gallery.jsonl", 0), 0u) << told;
    EXPECT_NE(told.find("; it is set aside as rx/gallery.jsonl.unreadable and a new ledger begun\n"), std::string::npos)
        << told;
    EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << told;
    // The contents are as they were put, which shows a renamed ledger and not a rewritten one.
    EXPECT_EQ(c.directory ? Slurp("rx/gallery.jsonl.unreadable/inside") : Slurp("rx/gallery.jsonl.unreadable"),
              c.directory ? "kept" : "{\"old\": 1}\n");

    // The second save finds a readable ledger: nothing is told, and the picture saved during the
    // trouble is listed before the new one.
    std::ostringstream again;
    std::vector<monitor::SavedPicture> ledger;
    SaveOne("rx", again, &ledger);
    EXPECT_EQ(again.str(), "");
    ASSERT_EQ(ledger.size(), 2u);
    EXPECT_EQ(ledger[0].pictureFiles, saved.pictureFiles);
    EXPECT_EQ(FileLines("rx/gallery.jsonl").size(), 2u);
    EXPECT_NE(Slurp("rx/index.html").find("2 pictures"), std::string::npos);
  }
  // A name already set aside is not replaced.
  std::filesystem::remove("rx/gallery.jsonl");
  Put("rx/gallery.jsonl/inside", "second");
  std::ostringstream report;
  SaveOne("rx", report);
  // The blank at the end of the text searched for makes sure the name ends with -2 and is not the
  // start of a longer one.
  EXPECT_NE(report.str().find("set aside as rx/gallery.jsonl.unreadable-2 "), std::string::npos) << report.str();
  EXPECT_EQ(Slurp("rx/gallery.jsonl.unreadable"), "{\"old\": 1}\n");
  EXPECT_EQ(Slurp("rx/gallery.jsonl.unreadable-2/inside"), "second");
}

// A planted record cannot make the gallery link anywhere but to a file in
// the folder: any other name is shown as text.
TEST_F(MonitorLedger, GalleryLinksOnlyThePlainNamesOfFilesInTheFolder) {
  std::ostringstream quiet;
  SaveOne("rx", quiet);
  const Json good = Json::parse(FileLines("rx/gallery.jsonl").at(0));
  // A real file in the folder. "sub/elsewhere.png" below ends in the same name, so a check of the
  // last part of a path alone would let it through.
  Put("rx/elsewhere.png", "x");
  // Two addresses with a scheme, three paths that lead out of the folder or below it, and one
  // plain name with no file behind it.
  const std::vector<std::string> planted{"javascript:alert(1)", "http://example.org/a.png", "../outside.png",
                                         "/etc/passwd",         "sub/elsewhere.png",        "missing.png"};
  std::string ledger = good.dump() + "\n";
  for (const std::string& name : planted) {
    Json record = good;
    record["png"] = name;
    record["thumbnail"] = name;
    ledger += record.dump() + "\n";
  }
  // The PNG and the thumbnail are judged one by one: here the first may be linked and the second
  // may not, so the link shows the PNG's name in place of a picture.
  Json fine = good;
  fine["png"] = "elsewhere.png";
  fine["thumbnail"] = "javascript:void(0)";
  ledger += fine.dump() + "\n";
  Put("rx/gallery.jsonl", ledger);
  std::ostringstream report;
  SaveOne("rx", report);
  const std::string html = Slurp("rx/index.html");
  for (const std::string& name : planted) {
    SCOPED_TRACE(name);
    // There is no closing quote in the text searched for, so a link that merely begins with the
    // planted name is found too.
    EXPECT_EQ(html.find("href=\"" + name), std::string::npos);
    EXPECT_EQ(html.find("src=\"" + name), std::string::npos);
    EXPECT_NE(html.find("<p>" + name + "</p>"), std::string::npos) << "shown as text";
  }
  EXPECT_NE(html.find("<a href=\"elsewhere.png\">elsewhere.png</a>"), std::string::npos) << "its thumbnail not linked";
  EXPECT_EQ(html.find("javascript:void"), std::string::npos);
  // The pictures saved here keep their thumbnails.
  EXPECT_NE(html.find("<img src=\"" + good["thumbnail"].get<std::string>() + "\""), std::string::npos);
  // One good record, six planted ones, the one with the bad thumbnail, and the picture saved last.
  EXPECT_NE(html.find("9 pictures"), std::string::npos) << "every record listed";
}

// One monitor's picture listed from its files by another that starts while
// its record is still to be written: the full record then takes its place.
TEST_F(MonitorLedger, AFullRecordReplacesTheOneListedFromTheFiles) {
  const auto banks = std::make_unique<Banks>();
  std::ostringstream quiet;
  // With an empty fault plan the save goes through, and the log then tells how many Write calls it
  // took. Counting them here keeps the test from fixing a number that depends on how each file is
  // written.
  files::ArmFileFaults({});
  SaveOne("clean", quiet);
  const auto& calls = files::FileCallLog();
  const auto writes = static_cast<std::uint64_t>(std::count(calls.begin(), calls.end(), files::FileCall::Write));
  ASSERT_GE(writes, 5u) << "the picture file, PNG, thumbnail, ledger and gallery";

  std::ostringstream report;
  monitor::PictureStore first("rx", report);
  // The gallery page is the last write of a save and the ledger the one before it: with five
  // writes the fourth fails. The picture, its PNG and its thumbnail are on the disk by then.
  files::ArmFileFaults({writes - 1, ENOSPC, false, files::FileCall::Write});  // its ledger
  const monitor::SavedPicture saved = first.Save(*banks, NewPicture());
  files::DisarmFileFaults();
  // A failure in the ledger does not throw: Save returns the names of the files it wrote and puts
  // the error beside them.
  ASSERT_TRUE(saved.galleryError);
  std::ostringstream told;
  // A second store on the same folder while the first still lives, as with two monitors. It knows
  // the picture from its files alone.
  monitor::PictureStore second("rx", told);
  EXPECT_EQ(second.ListUnlisted(), 1);
  EXPECT_EQ(told.str(),
            "quavel-monitor: rx/" + saved.pictureFiles[0] + " was saved but not listed; now in the gallery\n");
  ASSERT_EQ(FileLines("rx/gallery.jsonl").size(), 1u);
  EXPECT_TRUE(Json::parse(FileLines("rx/gallery.jsonl")[0])["recovered"]);

  // The first store still holds the record it could not write, and this save writes it together
  // with the new one.
  first.Save(*banks, NewPicture());
  const auto lines = FileLines("rx/gallery.jsonl");
  // Two lines and not three: the full record took the place of the recovered one for the same
  // picture files, and kept its position.
  ASSERT_EQ(lines.size(), 2u);
  const Json record = Json::parse(lines[0]);
  EXPECT_EQ(record["files"], Json(saved.pictureFiles));
  EXPECT_FALSE(record.contains("recovered"));
  EXPECT_EQ(record["duration_s"], 8.0);
  // This store was opened before either full record was written, so it finds nothing left to list
  // only if it looks at the ledger anew.
  EXPECT_EQ(second.ListUnlisted(), 0);
  EXPECT_NE(Slurp("rx/index.html").find("2 pictures"), std::string::npos);
}

// A colour picture with an FSK ID: the call in the PNG's name with what a
// file name cannot hold made '-', as heard in the ledger, read back whole.
TEST_F(MonitorLedger, AColourPicturesCallIsInItsNameAndRecord) {
  const auto banks = std::make_unique<Banks>();
  monitor::PictureFacts facts = NewPicture();
  facts.mode = "Robot 36";
  facts.slug = "robot36";
  // Both '/' and '.' turn into '-' in the file names, giving XX9-P-1, while '_' parts the call
  // from the slug.
  facts.call = "XX9/P.1";
  // Four by three pixels of three bytes each, 36 bytes, all of the value 200.
  RgbImage picture{4, 3, std::vector<std::uint8_t>(4 * 3 * 3, 200)};
  std::ostringstream report;
  monitor::PictureStore store("rx", report);
  const monitor::SavedPicture saved = store.Save(*banks, facts, 0, &picture, true);
  EXPECT_EQ(saved.png, "20270115-080000Z-robot36_XX9-P-1.png");
  EXPECT_EQ(saved.thumbnail, "20270115-080000Z-robot36_XX9-P-1.thumb.png");
  EXPECT_EQ(saved.greyPng, "20270115-080000Z-robot36_XX9-P-1.grey.png");
  for (const std::string& name : {saved.png, saved.thumbnail, saved.greyPng})
    EXPECT_TRUE(std::filesystem::exists("rx/" + name)) << name;
  const auto lines = FileLines("rx/gallery.jsonl");
  ASSERT_EQ(lines.size(), 1u);
  const Json record = Json::parse(lines[0]);
  // The record keeps the call as heard, because the '-' in the name no longer tells which
  // character stood there.
  EXPECT_EQ(record["call"], "XX9/P.1");
  EXPECT_EQ(record["colour"], true);
  EXPECT_EQ(record["grey_png"], saved.greyPng);
  // ReadLedger takes the text of a ledger and not its path, so one line is enough to show that the
  // record reads back whole.
  const monitor::PictureLedger read = monitor::ReadLedger(lines[0] + "\n");
  ASSERT_EQ(read.pictures.size(), 1u);
  EXPECT_EQ(read.pictures[0].facts.call, "XX9/P.1");
  EXPECT_TRUE(read.pictures[0].facts.colour);
  EXPECT_EQ(read.pictures[0].greyPng, saved.greyPng);
  const std::string html = Slurp("rx/index.html");
  EXPECT_NE(html.find("<dt>FSK ID</dt><dd class=\"call\">XX9/P.1</dd>"), std::string::npos) << html;
  EXPECT_NE(html.find("<a href=\"" + saved.greyPng + "\">"), std::string::npos) << html;
}

// The size defaults to something above zero, since an empty file counts as a name that was claimed
// but not filled.
monitor::FolderFile File(const std::string& name, double modifiedS, std::int64_t bytes = 100) {
  return {name, bytes, modifiedS};
}

TEST(UnlistedPictures, FoundFromTheirFilesAndNamedByTheirPng) {
  monitor::PictureLedger ledger;
  monitor::SavedPicture listed;
  listed.pictureFiles = {"rx000001.stv"};
  listed.png = "20261224-094512Z-robotbw8.png";
  listed.thumbnail = "20261224-094512Z-robotbw8.thumb.png";
  ledger.pictures.push_back(listed);
  // In January 2027, weeks after the dates in the PNG names, so a time taken from a name cannot be
  // mistaken for one taken from a file.
  const double t = 1'800'000'000;
  // Picture files and PNGs share no name, so they are joined by their times: rx000002 goes with
  // the PNG 0.2 seconds later and rx000003 with the one a second later, while 600 seconds part
  // rx000004 from the next. The gallery.jsonl, the number with five digits and the .txt are no
  // picture files.
  const std::vector<monitor::FolderFile> folder{
      File("rx000001.stv", t),
      File(listed.png, t),
      File(listed.thumbnail, t),  // listed
      File("rx000002.stv", t + 100),
      File("20261224-094700Z-robot36-partial-2.png", t + 100.2),
      File("20261224-094700Z-robot36-partial-2.thumb.png", t + 100.2),
      File("rx000003.a", t + 200),
      File("rx000003.b", t + 200),
      File("20261224-095000Z-fax480.png", t + 201),
      File("rx000004.stv", t + 300),                   // its PNG far off in time
      File("20261224-100000Z-scottie1.png", t + 900),  // no picture file of its save
      File("rx000005.stv", t + 950, 0),
      File("20261224-100100Z-scottie2.png", t + 950, 0),  // only claimed
      File("gallery.jsonl", t + 1000),
      File("rx00006.stv", t + 1000),
      File("rx000007.txt", t + 1000),
      // A colour picture with its FSK ID in the name and its grey frame.
      File("rx000008.stv", t + 1100),
      File("20261224-101000Z-robot36_XX9-P-2.png", t + 1100),
      File("20261224-101000Z-robot36_XX9-P-2.thumb.png", t + 1100),
      File("20261224-101000Z-robot36_XX9-P-2.grey.png", t + 1100),
  };
  const std::vector<monitor::SavedPicture> found = monitor::UnlistedPictures(folder, ledger);
  // Numbers 2, 3, 4 and 8: the first is listed already and the fifth is empty.
  ASSERT_EQ(found.size(), 4u);
  const monitor::SavedPicture& sstv = found[0];
  EXPECT_EQ(sstv.pictureFiles, std::vector<std::string>{"rx000002.stv"});
  EXPECT_EQ(sstv.png, "20261224-094700Z-robot36-partial-2.png");
  EXPECT_EQ(sstv.thumbnail, "20261224-094700Z-robot36-partial-2.thumb.png");
  // The mode comes from the slug in the PNG's name, once "-partial" and the "-2" after it are set
  // apart.
  EXPECT_EQ(sstv.facts.mode, "Robot 36");
  EXPECT_EQ(sstv.facts.utc, monitor::ParseUtc("2026-12-24T09:47:00Z"));
  EXPECT_TRUE(sstv.facts.partial);
  EXPECT_FALSE(sstv.facts.fax);
  const monitor::SavedPicture& fax = found[1];
  // The .a and .b of one number are a single picture, and a fax.
  EXPECT_EQ(fax.pictureFiles, (std::vector<std::string>{"rx000003.a", "rx000003.b"}));
  EXPECT_TRUE(fax.facts.fax);
  EXPECT_EQ(fax.png, "20261224-095000Z-fax480.png");
  EXPECT_EQ(fax.thumbnail, "") << "no thumbnail in the folder";
  const monitor::SavedPicture& alone = found[2];
  EXPECT_EQ(alone.pictureFiles, std::vector<std::string>{"rx000004.stv"});
  EXPECT_EQ(alone.png, "");
  // Without a PNG there is no name to read a time or a mode from, so the file's time stands in and
  // the mode stays empty.
  EXPECT_EQ(alone.facts.utc, static_cast<std::time_t>(t + 300)) << "the file's own time";
  EXPECT_EQ(alone.facts.mode, "");
  const monitor::SavedPicture& colour = found[3];
  EXPECT_EQ(colour.pictureFiles, std::vector<std::string>{"rx000008.stv"});
  EXPECT_EQ(colour.png, "20261224-101000Z-robot36_XX9-P-2.png");
  EXPECT_EQ(colour.greyPng, "20261224-101000Z-robot36_XX9-P-2.grey.png");
  // What follows '_' belongs to the call, so the "-2" at its end does not disturb the mode.
  EXPECT_EQ(colour.facts.mode, "Robot 36");
  EXPECT_FALSE(colour.facts.partial);
  for (const auto& p : found) EXPECT_TRUE(p.facts.recovered);
}

// While a run goes on its gallery reloads itself; the page it leaves does
// not, and an ended run's page is rewritten without the reload. A folder
// without a gallery gets none from it.
TEST_F(MonitorLedger, GalleryReloadsOnlyWhileTheRunGoesOn) {
  constexpr const char* kReload = "<meta http-equiv=\"refresh\" content=\"5\">\n<title>";
  // The tag is searched for together with the title that follows it, so the test also holds it to
  // its place in the page's head.
  const auto reloads = [&](const std::string& folder) {
    const std::string html = Slurp(folder + "/index.html");
    // A page that is missing or empty would otherwise pass for one without the reload.
    EXPECT_FALSE(html.empty());
    return html.find(kReload) != std::string::npos;
  };
  std::ostringstream report;
  const auto banks = std::make_unique<Banks>();
  {
    monitor::PictureStore store("rx", report);
    store.SetRunning(true);
    EXPECT_FALSE(std::filesystem::exists("rx")) << "the folder is made at the first picture";
    store.Save(*banks, NewPicture());
    EXPECT_TRUE(reloads("rx"));
    // Ending the run rewrites the page at once, with no further picture saved.
    store.SetRunning(false);
    EXPECT_FALSE(reloads("rx"));
  }
  // Kept to compare after the second run, which rewrites the page twice but saves nothing.
  const std::string ledger = Slurp("rx/gallery.jsonl");
  {
    monitor::PictureStore store("rx", report);
    // A gallery is there already, so its page is rewritten as soon as the run begins.
    store.SetRunning(true);
    EXPECT_TRUE(reloads("rx")) << "a later run's page reloads before its first picture";
    store.SetRunning(false);
    EXPECT_FALSE(reloads("rx"));
    EXPECT_NE(Slurp("rx/index.html").find("1 picture,"), std::string::npos);
  }
  EXPECT_EQ(Slurp("rx/gallery.jsonl"), ledger) << "the ledger is left as it was";
  // Here the folder exists but has no gallery, and neither the start nor the end of a run may make
  // one.
  std::filesystem::create_directory("empty");
  monitor::PictureStore store("empty", report);
  store.SetRunning(true);
  store.SetRunning(false);
  EXPECT_FALSE(std::filesystem::exists("empty/index.html"));
  EXPECT_EQ(report.str(), "");
}

}  // namespace
}  // namespace quavel::test
