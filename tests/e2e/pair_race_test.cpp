// Two quavel-pic processes importing different pictures into one fax pair at
// the same moment, many times over: the pair is always one import's .a with
// the same import's .b, never one of each. And a pair commit cut short by a
// kill is put right by the next program's start.
#include <gtest/gtest.h>

#include <future>

#include "platform/png_file.h"
#include "tests/store/store_helpers.h"
#include "tests/support/run_binary.h"
#include "tests/support/run_pic.h"
#include "tests/support/test_rig.h"

namespace quavel::test {
namespace {

RgbImage Flat(std::uint8_t grey) {
  RgbImage image;
  image.width = image.height = 16;
  image.rgb.assign(16 * 16 * 3, grey);
  return image;
}

TEST(PairRace, TwoImportsOfOnePairNeverMix) {
  TempDir dir;
  ASSERT_TRUE(WritePng("white.png", Flat(255)));
  ASSERT_TRUE(WritePng("black.png", Flat(0)));
  // Each picture's pair, made one at a time.
  ASSERT_EQ(RunPic({"import", "white.png", "w"}).status, 0);
  ASSERT_EQ(RunPic({"import", "black.png", "k"}).status, 0);
  const Bytes whiteA = GetBytes("w.a"), whiteB = GetBytes("w.b"), blackA = GetBytes("k.a"), blackB = GetBytes("k.b");
  ASSERT_NE(whiteA, blackA);
  ASSERT_NE(whiteB, blackB);

  constexpr int kRounds = 100;
  int mixed = 0, failed = 0;
  for (int round = 0; round < kRounds; ++round) {
    auto white = std::async(std::launch::async, [] { return RunPic({"import", "white.png", "p"}); });
    auto black = std::async(std::launch::async, [] { return RunPic({"import", "black.png", "p"}); });
    const PicRun w = white.get(), k = black.get();
    failed += (w.status != 0) + (k.status != 0);
    const Bytes a = GetBytes("p.a"), b = GetBytes("p.b");
    if (!((a == whiteA && b == whiteB) || (a == blackA && b == blackB))) ++mixed;
  }
  EXPECT_EQ(mixed, 0) << "mixed pairs in " << kRounds << " rounds";
  EXPECT_EQ(failed, 0) << "imports that failed";
  EXPECT_EQ(AllNames(), (std::set<std::string>{"white.png", "black.png", "w.a", "w.b", "k.a", "k.b", "p.a", "p.b"}));
}

// What a pair save killed after its first rename leaves: the new .a in
// place, the new .b still staged, both backups and the journal.
const std::string kGone = ".quavel-999999999-41-";  // its process id and start tag
const std::map<std::string, std::string> kCutShort{
    {"p.a", "new a"},
    {"p.b", "old b"},
    {kGone + "b.tmp", "new b"},
    {kGone + "a.old", "old a"},
    {kGone + "b.old", "old b"},
    {kGone + "j.journal",
     "quavel-commit 1\np.a\t" + kGone + "a.tmp\t" + kGone + "a.old\np.b\t" + kGone + "b.tmp\t" + kGone + "b.old\n"}};

std::string Text(const std::string& name) {
  const Bytes b = GetBytes(name);
  return std::string(b.begin(), b.end());
}

TEST(PairRace, TheNextStartRepairsACommitCutShort) {
  {
    SCOPED_TRACE("quavel");
    BinaryRun run;
    run.environment = {{"QUAVEL_DISPLAY", "headless"}, {"QUAVEL_RX", "silence"}, {"QUAVEL_TX", "none"}};
    run.keyScript = "Q";
    run.files = kCutShort;
    const BinaryResult result = RunQuavelBinary(run);
    EXPECT_EQ(result.status, 0) << result.stderrText;
    EXPECT_EQ(result.File("p.a"), "old a");
    EXPECT_EQ(result.File("p.b"), "old b");
    for (const auto& [name, bytes] : kCutShort) {
      if (name.starts_with(".")) {
        EXPECT_FALSE(result.File(name)) << name << " left";
      }
    }
  }
  {
    SCOPED_TRACE("quavel-pic");
    TempDir dir;
    for (const auto& [name, bytes] : kCutShort) PutBytes(name, Bytes(bytes.begin(), bytes.end()));
    RunPic({"export", "p", "p.png"});  // a file command: the pair itself is no picture
    EXPECT_EQ(Text("p.a"), "old a");
    EXPECT_EQ(Text("p.b"), "old b");
    EXPECT_EQ(AllNames(), (std::set<std::string>{"p.a", "p.b"}));
  }
}

// A start that is refused, and help, touch no file: what a commit cut short
// left stays as it is for a start that goes on to work with the files.
TEST(PairRace, ARefusedStartAndHelpLeaveEveryFileAsItIs) {
  std::set<std::string> names;
  for (const auto& [name, bytes] : kCutShort) names.insert(name);
  {
    SCOPED_TRACE("quavel, refused");
    BinaryRun run;
    run.environment = {{"QUAVEL_DISPLAY", "bogus"}};
    run.files = kCutShort;
    const BinaryResult result = RunQuavelBinary(run);
    EXPECT_EQ(result.status, 2);
    for (const auto& [name, bytes] : kCutShort) EXPECT_EQ(result.File(name), bytes) << name;
  }
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--help"}, std::vector<std::string>{"export", "--bogus"}}) {
    SCOPED_TRACE("quavel-pic " + arguments[0]);
    TempDir dir;
    for (const auto& [name, bytes] : kCutShort) PutBytes(name, Bytes(bytes.begin(), bytes.end()));
    RunPic(arguments);
    for (const auto& [name, bytes] : kCutShort) EXPECT_EQ(Text(name), bytes) << name;
    EXPECT_EQ(AllNames(), names);
  }
}

}  // namespace
}  // namespace quavel::test
