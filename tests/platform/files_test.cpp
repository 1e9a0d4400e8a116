// The file layer: name refusal, case-blind lookup, atomic and staged writes,
// deletes, the wildcard match and the listing, checked through the ordinary
// C++ file API.
#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string_view>

#include "platform/file_error.h"
#include "tests/support/test_rig.h"

namespace quavel {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

using Bytes = std::vector<std::uint8_t>;

Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Writes straight through the standard stream, so the files a test starts from don't depend on the
// layer under test. An existing file is truncated.
void Put(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// A path that can't be opened reads as an empty string rather than an error, so a missing file
// shows up as a mismatch against the expected text.
std::string Get(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every name in the current directory, hidden ones included.
std::set<std::string> AllNames() {
  std::set<std::string> names;
  // The iterator skips "." and ".." and does not descend, so a subdirectory counts as one name and
  // its contents need a separate look.
  for (const auto& entry : fs::directory_iterator(".")) names.insert(entry.path().filename().string());
  return names;
}

// Turns a throw into comparable text. Only FileError is caught; any other exception escapes and
// fails the test. The fallback text equals none of the expected messages, so a call that wrongly
// succeeds fails too.
std::string MessageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const FileError& error) {
    return error.what();
  }
  return "(no FileError)";
}

TEST(FileNames, RefusedNamesAreFileErrorsNamingTheFile) {
  TempDir dir;
  // The last two names show that the part after the slash is judged on its own: hidden in
  // "sub/.a", empty in "sub/".
  for (const std::string name : {".stv", ".a", "", "????????.stv", "pic?.a", "*.a", "p*c", "sub/.a", "sub/"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(MessageOf([&] { files::CheckName(name); }), "Invalid file name " + name);
    // Reading and writing must report the bad name itself, not "Cannot write" or "Cannot read", so
    // the name check has to come before the file is tried.
    EXPECT_EQ(MessageOf([&] { files::WriteFileAtomic(name, BytesOf("x")); }), "Invalid file name " + name);
    EXPECT_EQ(MessageOf([&] { files::ReadFile(name); }), "Invalid file name " + name);
  }
  EXPECT_EQ(AllNames(), std::set<std::string>{});
}

TEST(FileNames, OrdinaryNamesAreAccepted) {
  // Dots inside a name, no extension, a directory part and UTF-8 bytes above 0x7F are all allowed.
  for (const std::string name : {"pic.a", "a.b.c", "pic", "q.stv", "sub/pic.a", "bild\xc3\xa4.a"}) {
    SCOPED_TRACE(name);
    EXPECT_NO_THROW(files::CheckName(name));
  }
}

TEST(FileLookup, FindsTheExactNameElseTheOneCaseVariant) {
  TempDir dir;
  Put("fax1.a", "lower");
  struct Case {
    std::string typed;
    std::string found;
  };
  // An empty string is the answer for "not found", as for fax2.a.
  for (const Case& c :
       {Case{"fax1.a", "fax1.a"}, Case{"FAX1.a", "fax1.a"}, Case{"Fax1.A", "fax1.a"}, Case{"fax2.a", ""}}) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(files::FindExisting(c.typed), c.found);
  }
  EXPECT_EQ(files::ReadFile("FAX1.A"), BytesOf("lower"));
}

TEST(FileLookup, TwoCaseVariantsMakeAnInexactNameAmbiguous) {
  TempDir dir;
  // Needs a case-sensitive file system; otherwise the second Put would overwrite the first file
  // and nothing would be ambiguous.
  Put("Pic.a", "one");
  Put("PIC.a", "two");
  EXPECT_EQ(files::FindExisting("pic.a"), "");
  EXPECT_EQ(MessageOf([] { files::ReadFile("pic.a"); }), "Cannot read pic.a");
  // An exact spelling wins even while another case variant exists beside it.
  EXPECT_EQ(files::ReadFile("PIC.a"), BytesOf("two"));
}

TEST(FileLookup, CaseBlindInATypedSubdirectory) {
  TempDir dir;
  fs::create_directory("sub");
  Put("sub/Pic.B", "inside");
  // Only the file part differs in case here; the directory is typed exactly.
  EXPECT_EQ(files::ReadFile("sub/pic.b"), BytesOf("inside"));
}

TEST(FileRead, ReadsAllOrTheFirstBytes) {
  TempDir dir;
  Put("data.bin", "0123456789");
  EXPECT_EQ(files::ReadFile("data.bin"), BytesOf("0123456789"));
  // The second argument caps the bytes returned. Zero means none at all, not "no limit".
  EXPECT_EQ(files::ReadFile("data.bin", 4), BytesOf("0123"));
  EXPECT_EQ(files::ReadFile("data.bin", 0), Bytes{});
}

TEST(FileRead, MissingFileDirectoryOrPipeIsAFileError) {
  TempDir dir;
  fs::create_directory("folder.a");
  ASSERT_EQ(::mkfifo("pipe.a", 0644), 0);  // with no writer, a blocking read would never end
  EXPECT_EQ(MessageOf([] { files::ReadFile("none.a"); }), "Cannot read none.a");
  EXPECT_EQ(MessageOf([] { files::ReadFile("folder.a"); }), "Cannot read folder.a");
  EXPECT_EQ(MessageOf([] { files::ReadFile("pipe.a"); }), "Cannot read pipe.a");
}

TEST(FileWrite, CreatesAndReplacesLeavingNoTemporary) {
  TempDir dir;
  files::WriteFileAtomic("pic.a", BytesOf("first"));
  EXPECT_EQ(Get("pic.a"), "first");
  files::WriteFileAtomic("pic.a", BytesOf("second, longer"));
  EXPECT_EQ(Get("pic.a"), "second, longer");
  // Going from fourteen bytes to one would expose any tail of the old content left behind.
  files::WriteFileAtomic("pic.a", BytesOf("3"));
  EXPECT_EQ(Get("pic.a"), "3");
  EXPECT_EQ(AllNames(), std::set<std::string>{"pic.a"});
}

TEST(FileWrite, ReplacesTheExistingCaseVariant) {
  TempDir dir;
  Put("fax1.a", "old");
  files::WriteFileAtomic("FAX1.A", BytesOf("new"));
  // The replaced file keeps its spelling on disk. A write that took the typed name would leave
  // FAX1.A as a second entry.
  EXPECT_EQ(AllNames(), std::set<std::string>{"fax1.a"});
  EXPECT_EQ(Get("fax1.a"), "new");
}

TEST(FileWrite, ReplacingKeepsTheOldFilesPermissions) {
  TempDir dir;
  Put("pic.a", "old");
  // Mode 0640. A new file renamed over the old one would bring its own mode, so the old bits have
  // to be carried across.
  fs::permissions("pic.a", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  files::WriteFileAtomic("pic.a", BytesOf("new"));
  EXPECT_EQ(fs::status("pic.a").permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// Ways a write can be refused, each leaving the old file whole and no
// temporary file behind.
struct WriteFault {
  const char* what;
  // Runs after the fresh TempDir exists, so its relative paths land there.
  std::function<void()> arrange;
  std::string target;
};

TEST(FileWrite, RefusedWritesLeaveTheOldFileWhole) {
  // Renaming over a read-only file needs write permission only on the directory, so the first case
  // holds only if the file's own mode is respected. In the last case, read and execute without
  // write still let the test list ro and open its file, but nothing can be created there.
  const std::vector<WriteFault> faults{
      {"read-only file",
       [] {
         Put("pic.a", "old");
         fs::permissions("pic.a", fs::perms::owner_read);
       },
       "pic.a"},
      {"directory of that name", [] { fs::create_directory("pic.a"); }, "pic.a"},
      {"missing directory", [] {}, "nosuch/pic.a"},
      {"read-only directory",
       [] {
         fs::create_directory("ro");
         Put("ro/pic.a", "old");
         fs::permissions("ro", fs::perms::owner_read | fs::perms::owner_exec);
       },
       "ro/pic.a"},
  };
  for (const WriteFault& fault : faults) {
    SCOPED_TRACE(fault.what);
    TempDir dir;
    fault.arrange();
    // False for the directory and missing-directory cases, which have no old content to compare.
    const bool hadFile = fs::is_regular_file(fault.target);
    const std::string before = hadFile ? Get(fault.target) : "";
    const auto namesBefore = AllNames();
    EXPECT_EQ(MessageOf([&] { files::WriteFileAtomic(fault.target, BytesOf("new content")); }),
              "Cannot write " + fault.target);
    if (hadFile) {
      EXPECT_EQ(Get(fault.target), before);
    }
    EXPECT_EQ(AllNames(), namesBefore);
    // AllNames sees only the top level, so a temporary file left inside ro has to be looked for
    // here.
    if (fs::is_directory("ro")) {
      std::set<std::string> inside;
      for (const auto& e : fs::directory_iterator("ro")) inside.insert(e.path().filename().string());
      EXPECT_EQ(inside, std::set<std::string>{"pic.a"});
      // Without write permission on ro, pic.a could not be unlinked when the directory is cleared
      // away.
      fs::permissions("ro", fs::perms::owner_all);
    }
  }
}

TEST(StagedWrite, UncommittedStageLeavesNothing) {
  TempDir dir;
  Put("pic.a", "old");
  {
    // Staging alone must not touch the target. Leaving this scope without a commit must remove
    // whatever the stage put on disk.
    files::StagedFile staged("pic.a", BytesOf("new"));
    EXPECT_EQ(Get("pic.a"), "old");
  }
  EXPECT_EQ(AllNames(), std::set<std::string>{"pic.a"});
  EXPECT_EQ(Get("pic.a"), "old");
}

TEST(StagedWrite, PairCommitsBothFiles) {
  TempDir dir;
  Put("pic.a", "old a");
  Put("pic.b", "old b");
  std::vector<files::StagedFile> pair;
  pair.emplace_back("pic.a", BytesOf("new a"));
  // Growing the vector can relocate the first stage, so a stage must survive that without losing
  // its pending content.
  pair.emplace_back("pic.b", BytesOf("new b"));
  files::CommitStaged(pair);
  EXPECT_EQ(Get("pic.a"), "new a");
  EXPECT_EQ(Get("pic.b"), "new b");
  // The extra parentheses keep the macro from splitting the braced list at its comma.
  EXPECT_EQ(AllNames(), (std::set<std::string>{"pic.a", "pic.b"}));
}

TEST(StagedWrite, RefusedSecondTargetLeavesTheOldPairWhole) {
  const std::vector<std::pair<const char*, std::function<void()>>> faults{
      {"second file read-only after staging", [] { fs::permissions("pic.b", fs::perms::owner_read); }},
      {"second name became a directory",
       [] {
         fs::remove("pic.b");
         fs::create_directory("pic.b");
       }},
  };
  for (const auto& [what, breakSecond] : faults) {
    SCOPED_TRACE(what);
    TempDir dir;
    Put("pic.a", "old a");
    Put("pic.b", "old b");
    std::vector<files::StagedFile> pair;
    pair.emplace_back("pic.a", BytesOf("new a"));
    pair.emplace_back("pic.b", BytesOf("new b"));
    // The fault comes after both stages succeeded, so the refusal has to arise in CommitStaged.
    breakSecond();
    EXPECT_EQ(MessageOf([&] { files::CommitStaged(pair); }), "Cannot write pic.b");
    // The first file could have been committed, yet must still hold its old content: the pair
    // changes together or not at all.
    EXPECT_EQ(Get("pic.a"), "old a");
    if (fs::is_regular_file("pic.b")) {
      EXPECT_EQ(Get("pic.b"), "old b");
    }
    // Destroys the uncommitted stages before the listing, since they may hold temporary files
    // until then.
    pair.clear();
    EXPECT_EQ(AllNames(), (std::set<std::string>{"pic.a", "pic.b"}));
  }
}

TEST(FileDelete, DeletesCaseBlindAndRefusesWhatItCannot) {
  TempDir dir;
  Put("Repair.stv", "x");
  files::DeleteFile("repair.stv");
  EXPECT_EQ(AllNames(), std::set<std::string>{});
  EXPECT_EQ(MessageOf([] { files::DeleteFile("repair.stv"); }), "Cannot delete repair.stv");
  fs::create_directory("dir.stv");
  EXPECT_EQ(MessageOf([] { files::DeleteFile("dir.stv"); }), "Cannot delete dir.stv");
  Put("keep.stv", "x");
  // Unlinking depends on the directory's permissions, not the file's, so this refusal needs a look
  // at the file's own mode.
  fs::permissions("keep.stv", fs::perms::owner_read);
  EXPECT_EQ(MessageOf([] { files::DeleteFile("keep.stv"); }), "Cannot delete keep.stv");
  EXPECT_TRUE(fs::exists("keep.stv"));
}

TEST(Wildcards, QuestionMarkIsOneCharacterOrNone) {
  struct Case {
    std::string pattern, name;
    bool matches;
  };
  // For pic.a, three of the eight marks take a letter and five take nothing; nine letters are one
  // too many. The whole name must match, so pic.a.bak fails. The two bytes of \xc3\xa9 count as
  // one character, so a single mark covers them.
  const std::vector<Case> cases{
      {"????????.a", "pic.a", true},
      {"????????.a", "abcdefgh.a", true},
      {"????????.a", "abcdefghi.a", false},
      {"????????.a", "PIC.A", true},
      {"????????.a", "pic.b", false},
      {"????????.a", "pic.ab", false},
      {"????????.a", "pic.a.bak", false},
      {"????????.stv", "x.stv", true},
      {"a?c", "ac", true},
      {"a?c", "abc", true},
      {"a?c", "abbc", false},
      {"?.a", "\xc3\xa9.a", true},
      {"?.a", "\xc3\xa9\xc3\xa9.a", false},
      {"PIC.A", "pic.a", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern + " / " + c.name);
    EXPECT_EQ(files::MatchesPattern(c.pattern, c.name), c.matches);
  }
}

// The rule written as a plain recursion ("?" either takes the next
// character or none; ASCII letters case-blind).
bool ReferenceMatch(std::string_view pattern, std::string_view name) {
  // An exhausted pattern matches only an exhausted name, which forces a match of the whole name.
  if (pattern.empty()) return name.empty();
  const auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
  // Tries the mark as nothing first, then as one character. The empty test must precede substr(1),
  // which throws on an empty view. It steps by bytes, so it serves as a reference for ASCII names
  // only.
  if (pattern.front() == '?') {
    return ReferenceMatch(pattern.substr(1), name) ||
           (!name.empty() && ReferenceMatch(pattern.substr(1), name.substr(1)));
  }
  return !name.empty() && fold(pattern.front()) == fold(name.front()) &&
         ReferenceMatch(pattern.substr(1), name.substr(1));
}

// Against the reference over every short name from a small alphabet.
TEST(Wildcards, AgreesWithAPlainRecursion) {
  const std::string alphabet = "aB.";
  std::vector<std::string> names{""};
  // Each round extends the names of the previous length, held in [start, end), by every letter.
  // The end is fixed before the loop because push_back grows the vector. The result is 1 + 3 + 9 +
  // 27 + 81 + 243 = 364 names.
  for (std::size_t start = 0, length = 1; length <= 5; ++length) {
    const std::size_t end = names.size();
    for (std::size_t i = start; i < end; ++i)
      for (char c : alphabet) names.push_back(names[i] + c);
    start = end;
  }
  int matched = 0;
  for (const std::string pattern : {"??", "a?.?", "?b?", "A.??", "??.a", "????"}) {
    for (const auto& name : names) {
      SCOPED_TRACE(pattern + " / " + name);
      const bool want = ReferenceMatch(pattern, name);
      EXPECT_EQ(files::MatchesPattern(pattern, name), want);
      matched += want ? 1 : 0;
    }
  }
  EXPECT_GT(matched, 50);  // the set holds matches as well as misses
}

TEST(Listing, SortedCaseBlindWithDirectoriesAndWithoutHiddenNames) {
  TempDir dir;
  // The pattern below drops c.b for its extension and ninechars.a for its ninth letter. The name
  // .a would fit with all eight marks empty, so only the rule on hidden names keeps it out.
  for (const char* name : {"b.a", "A.a", "c.b", ".a", "ninechars.a"}) Put(name, "x");
  fs::create_directory("sub.a");
  const auto entries = files::ListDirectory("????????.a");
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].name, "A.a");
  EXPECT_FALSE(entries[0].isDirectory);
  EXPECT_EQ(entries[1].name, "b.a");
  EXPECT_EQ(entries[2].name, "sub.a");
  EXPECT_TRUE(entries[2].isDirectory);
  EXPECT_TRUE(files::ListDirectory("????????.stv").empty());
}

TEST(DriveFacts, FreeSpaceAndDirectoryMatchTheFilesystemLibrary) {
  TempDir dir;
  // Readings on both sides of the call bracket the measured value. With 1000 and 1010, anything
  // from 990 to 1020 passes.
  const auto before = fs::space(".").available;
  const auto measured = files::FreeBytes();
  const auto after = fs::space(".").available;
  // Other processes may write meanwhile; allow 1% of drift.
  const auto low = std::min(before, after), high = std::max(before, after);
  EXPECT_GE(measured, low - low / 100);
  EXPECT_LE(measured, high + high / 100);
  // Path comparison is purely textual, so the temporary path has its symbolic links resolved
  // first.
  EXPECT_EQ(fs::path(files::CurrentDirectory()), fs::canonical(dir.path()));
}

}  // namespace
}  // namespace quavel
