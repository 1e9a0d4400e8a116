// The repair at start acts only on what this user's own commits left: a
// journal or backup another user planted, a journal others may write, or one
// that names files of another writer is left alone; a journal whose process
// id belongs to another program now is still repaired; and a save that fails
// in a shared sticky folder leaves no hidden file behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "platform/commit_journal.h"
#include "platform/file_error.h"
#include "platform/files.h"
#include "tests/store/store_helpers.h"
#include "tests/support/test_rig.h"

namespace quavel::test {
namespace {

constexpr uid_t kOther = 65534;  // the user who plants files
const std::string kGone = ".quavel-999999999-41-";  // a writer no process can be

// Tests that hand files to another user need root; under CI they must run.
bool NeedRoot() {
  if (::geteuid() == 0) return true;
  const char* ci = std::getenv("CI");
  EXPECT_FALSE(ci != nullptr && std::string(ci) == "true") << "CI runs these tests as root";
  return false;
}

std::string Text(const std::filesystem::path& path) {
  const Bytes bytes = GetBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

void PutText(const std::filesystem::path& path, const std::string& text) {
  PutBytes(path, Bytes(text.begin(), text.end()));
}

// Every name in `directory` with what reading it gives (through a link).
std::map<std::string, std::string> Contents(const std::filesystem::path& directory) {
  std::map<std::string, std::string> contents;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    contents[entry.path().filename().string()] = Text(entry.path());
  }
  return contents;
}

// What a pair commit of writer `prefix` (".quavel-PID-TAG-") leaves when it is
// cut short after its first rename: p.a is new with its old file as a backup,
// p.b is still old with its new file staged and its old one copied.
struct CutShort {
  std::string journal, tmpA, oldA, tmpB, oldB;

  explicit CutShort(const std::string& prefix)
      : journal(prefix + "j.journal"), tmpA(prefix + "a.tmp"), oldA(prefix + "a.old"), tmpB(prefix + "b.tmp"),
        oldB(prefix + "b.old") {
    PutText("p.a", "new a");
    PutText(oldA, "old a");
    PutText("p.b", "old b");
    PutText(tmpB, "new b");
    PutText(oldB, "old b");
    WriteJournal();
  }
  void WriteJournal() const {
    PutText(journal, "quavel-commit 1\np.a\t" + tmpA + "\t" + oldA + "\np.b\t" + tmpB + "\t" + oldB + "\n");
    std::filesystem::permissions(journal, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  }
  // Gives the file `*name` names another name, in the directory and the journal.
  void Rename(std::string CutShort::*name, const std::string& to) {
    if (std::filesystem::exists(this->*name)) std::filesystem::rename(this->*name, to);
    this->*name = to;
    WriteJournal();
  }
};

struct Doubt {
  const char* what;
  bool needsRoot;
  std::function<void(CutShort&)> spoil;
};

const std::array kDoubts{
    Doubt{"journal of another user", true, [](CutShort& c) { ASSERT_EQ(::chown(c.journal.c_str(), kOther, kOther), 0); }},
    Doubt{"journal its group may write", false, [](CutShort& c) { ASSERT_EQ(::chmod(c.journal.c_str(), 0620), 0); }},
    Doubt{"journal anyone may write", false, [](CutShort& c) { ASSERT_EQ(::chmod(c.journal.c_str(), 0602), 0); }},
    Doubt{"journal with a second name", false,
          [](CutShort& c) { ASSERT_EQ(::link(c.journal.c_str(), (kGone + "k.journal").c_str()), 0); }},
    Doubt{"backup of another user", true, [](CutShort& c) { ASSERT_EQ(::chown(c.oldA.c_str(), kOther, kOther), 0); }},
    Doubt{"staged file of another user", true,
          [](CutShort& c) { ASSERT_EQ(::chown(c.tmpB.c_str(), kOther, kOther), 0); }},
    Doubt{"backup that is a symbolic link", false,
          [](CutShort& c) {
            PutText("elsewhere", "not the old a");
            std::filesystem::remove(c.oldA);
            std::filesystem::create_symlink("elsewhere", c.oldA);
          }},
    Doubt{"backup of another process id", false,
          [](CutShort& c) { c.Rename(&CutShort::oldA, ".quavel-999999998-41-a.old"); }},
    Doubt{"staged file with another tag", false,
          [](CutShort& c) { c.Rename(&CutShort::tmpB, ".quavel-999999999-42-b.tmp"); }},
};

void PrintTo(const Doubt& doubt, std::ostream* out) { *out << doubt.what; }

class DoubtfulJournal : public ::testing::TestWithParam<Doubt> {};

TEST_P(DoubtfulJournal, IsLeftWithEveryFileItNames) {
  const Doubt& doubt = GetParam();
  TempDir dir;
  if (doubt.needsRoot && !NeedRoot()) GTEST_SKIP() << "needs root to make files of another user";
  CutShort commit(kGone);
  doubt.spoil(commit);
  if (::testing::Test::HasFatalFailure()) return;
  const auto before = Contents(".");
  files::RepairDirectory(".");
  EXPECT_EQ(Contents("."), before);
}

INSTANTIATE_TEST_SUITE_P(Doubts, DoubtfulJournal, ::testing::ValuesIn(kDoubts),
                         [](const auto& info) {
                           std::string name;
                           for (const char* c = info.param.what; *c; ++c) name += std::isalnum(*c) ? *c : '_';
                           return name;
                         });

// The exact plant of a hostile user in a shared folder: a journal naming
// other people's files with staged files that were never there, and a backup
// of the attacker's own making.
TEST(PlantedJournal, InASharedFolderTouchesNoFileOfTheVictim) {
  TempDir dir;
  if (!NeedRoot()) GTEST_SKIP() << "needs root to make files of another user";
  std::filesystem::create_directory("shared");
  ASSERT_EQ(::chmod("shared", 01777), 0);
  PutText("shared/victim.a", "victim's a");
  PutText("shared/victim.b", "victim's b");
  PutText("shared/victim.c", "victim's c");
  const std::string prefix = "shared/" + kGone;
  PutText(prefix + "0badf00d.journal", "quavel-commit 1\nvictim.a\t" + kGone + "aaaa.tmp\t\nvictim.b\t" + kGone +
                                           "bbbb.tmp\t" + kGone + "bbbb.old\n");
  PutText(prefix + "bbbb.old", "the attacker's b");
  PutText(prefix + "cccc.tmp", "a leftover of the attacker");
  for (const char* planted : {"0badf00d.journal", "bbbb.old", "cccc.tmp"}) {
    ASSERT_EQ(::chown((prefix + planted).c_str(), kOther, kOther), 0);
  }
  const auto before = Contents("shared");
  files::RepairDirectory("shared");
  EXPECT_EQ(Contents("shared"), before);
}

// A journal is read only with the folder's lock held, when no commit can be
// running there: its writer is gone whatever program has its process id now.
class ReusedProcessId : public ::testing::TestWithParam<const char*> {};

TEST_P(ReusedProcessId, StillGetsItsCommitUndone) {
  const std::string which = GetParam();
  const pid_t pid = which == "self" ? ::getpid() : which == "parent" ? ::getppid() : 1;
  ASSERT_TRUE(::kill(pid, 0) == 0 || errno == EPERM) << "process " << pid << " is not running";
  TempDir dir;
  const CutShort commit(".quavel-" + std::to_string(pid) + "-41-");
  files::RepairDirectory(".");
  EXPECT_EQ(Contents("."), (std::map<std::string, std::string>{{"p.a", "old a"}, {"p.b", "old b"}}));
}

INSTANTIATE_TEST_SUITE_P(Writers, ReusedProcessId, ::testing::Values("self", "parent", "init"));

// A journal of ours whose staged files and backups are all gone (its commit
// was undone already, or all its new files are in place) has nothing left to
// undo: it goes, and the files at its targets stay.
TEST(SpentJournal, GoesAndLeavesItsTargetsAlone) {
  TempDir dir;
  PutText("p.a", "written since");
  PutText("p.b", "written since too");
  PutText(kGone + "j.journal", "quavel-commit 1\np.a\t" + kGone + "a.tmp\t\np.b\t" + kGone + "b.tmp\t" + kGone +
                                   "b.old\n");
  ::chmod((kGone + "j.journal").c_str(), 0600);
  files::RepairDirectory(".");
  EXPECT_EQ(Contents("."), (std::map<std::string, std::string>{{"p.a", "written since"}, {"p.b", "written since too"}}));
}

// Hidden files without a journal: those of a writer that is gone go (also
// when another program has its process id now), those of a running one and
// those of other users stay.
TEST(Leftovers, GoOnlyWhenTheirWriterIsGoneAndTheyAreOurs) {
  TempDir dir;
  const std::string live = files::HiddenName("", ".tmp");
  PutText(live, "staged by a running save");
  const std::string reused = ".quavel-" + std::to_string(::getpid()) + "-0-x.tmp";  // started at another time
  PutText(reused, "left by an earlier program");
  PutText(kGone + "y.old", "left by a program that is gone");
  std::map<std::string, std::string> kept{{live, "staged by a running save"}};
  if (::geteuid() == 0) {
    PutText(kGone + "z.tmp", "another user's");
    ASSERT_EQ(::chown((kGone + "z.tmp").c_str(), kOther, kOther), 0);
    kept[kGone + "z.tmp"] = "another user's";
  }
  files::RepairDirectory(".");
  EXPECT_EQ(Contents("."), kept);
}

// In a sticky shared folder where another user owns one file of the pair,
// the save fails (that file cannot be replaced by us) and leaves the folder
// as it was: no staged file and no copy of the old file stays.
enum class Owner { None, Saver, Other };

struct StickyPair {
  Owner a, b;  // who owns the pair's old files (None: there is none)
};

void PrintTo(const StickyPair& pair, std::ostream* out) {
  const auto owner = [](Owner o) { return o == Owner::None ? "none" : o == Owner::Saver ? "the saver" : "another user"; };
  *out << ".a: " << owner(pair.a) << ", .b: " << owner(pair.b);
}

class StickyFolderSave : public ::testing::TestWithParam<StickyPair> {};

TEST_P(StickyFolderSave, ThatFailsLeavesNoHiddenFile) {
  const StickyPair pair = GetParam();
  TempDir dir;
  if (!NeedRoot()) GTEST_SKIP() << "needs root to save as another user";
  std::filesystem::permissions(".", std::filesystem::perms::owner_all | std::filesystem::perms::others_exec);
  std::filesystem::create_directory("shared");
  ASSERT_EQ(::chmod("shared", 01777), 0);
  for (const auto& [name, owner] : {std::pair{"X.a", pair.a}, std::pair{"X.b", pair.b}}) {
    if (owner == Owner::None) continue;
    const std::string path = std::string("shared/") + name;
    PutText(path, std::string("old ") + name);
    const uid_t uid = owner == Owner::Saver ? kOther : 0;  // the save runs as kOther
    ASSERT_EQ(::chown(path.c_str(), uid, uid), 0);
  }
  const auto before = Contents("shared");
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(kOther) != 0 || ::setuid(kOther) != 0) ::_exit(3);
    try {
      const Bytes a(100, 'a'), b(100, 'b');
      std::array<files::StagedFile, 2> staged{files::StagedFile("shared/X.a", a), files::StagedFile("shared/X.b", b)};
      files::CommitStaged(staged);
    } catch (const FileError&) {
      ::_exit(0);
    } catch (...) {
      ::_exit(2);
    }
    ::_exit(1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0) << "the save did not fail with a file error (1: it succeeded)";
  EXPECT_EQ(Contents("shared"), before);
}

INSTANTIATE_TEST_SUITE_P(Pairs, StickyFolderSave,
                         ::testing::Values(StickyPair{Owner::Saver, Owner::Other}, StickyPair{Owner::None, Owner::Other},
                                           StickyPair{Owner::Other, Owner::Saver}));

}  // namespace
}  // namespace quavel::test
