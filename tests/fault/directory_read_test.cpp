// A folder whose reading fails part way (an I/O error on a damaged disk or a
// network share that goes away): the case-blind lookup and the listing report
// a file error naming what was looked for, never an exception of another
// kind that would end the program. (A folder that cannot be opened at all
// holds nothing the lookup could find: the read of the file then fails.)
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/file_error.h"
#include "platform/file_faults.h"
#include "platform/files.h"
#include "tests/store/store_helpers.h"
#include "tests/support/test_rig.h"

namespace quavel::test {
namespace {

using files::FaultPlan;
using files::FileCall;

TEST(DirectoryReadFaults, EveryFailingReadIsAFileError) {
  TempDir dir;
  for (const char* name : {"one.stv", "two.stv", "Pic.a", "three.stv"}) PutBytes(name, Pattern(10, 1));
  struct Scan {
    const char* name;
    void (*run)();
    const char* says;
  };
  const Scan scans[] = {
      {"case-blind lookup", [] { files::ReadFile("pic.a"); }, "Cannot read pic.a"},
      {"listing", [] { files::ListDirectory("????????.stv"); }, "Cannot read the current directory"},
  };
  for (const Scan& scan : scans) {
    // The reads a good scan makes: the open and one per entry, plus the end.
    files::ArmFileFaults(FaultPlan{0, 0, false, FileCall::ReadDirectory});
    scan.run();
    files::DisarmFileFaults();
    const std::size_t reads = files::FileCallLog().size();
    ASSERT_GE(reads, 5u) << scan.name;
    for (std::size_t n = 1; n <= reads; ++n) {
      for (const int error : {EIO, ENOENT, EACCES}) {
        SCOPED_TRACE(std::string(scan.name) + ", read " + std::to_string(n) + ", errno " + std::to_string(error));
        files::ArmFileFaults(FaultPlan{n, error, false, FileCall::ReadDirectory});
        try {
          scan.run();
          ADD_FAILURE() << "no error";
        } catch (const FileError& failure) {
          EXPECT_EQ(std::string(failure.what()), scan.says);
        } catch (...) {
          ADD_FAILURE() << "an exception that is not a file error";
        }
        files::DisarmFileFaults();
      }
    }
  }
}

}  // namespace
}  // namespace quavel::test
