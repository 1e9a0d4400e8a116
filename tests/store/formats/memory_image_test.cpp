// SaveBankFile and LoadBankFile against files built and read field by field.
#include "store/formats/memory_image.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/file_error.h"
#include "tests/store/store_helpers.h"
#include "tests/support/test_rig.h"

namespace quavel {
namespace {

using test::Bytes;
using test::FillBank;
using test::GetBytes;
using test::ImageFile;
using test::Pattern;
using test::PutBytes;

struct MemoryImage : ::testing::Test {
  test::TempDir dir;
  Banks banks;
};

// The length field has 16 bits, so 0xFFFF is the most it can hold: a file is 7 header bytes plus
// 65535 data bytes, and the bank's byte at offset 65535 is not saved.
TEST_F(MemoryImage, SavedFileIsHeaderThenTheFirst65535BankBytes) {
  for (const Segment segment : {kFaxBankLow, kFaxBankHigh, kFrameBank}) {
    SCOPED_TRACE(segment);
    // The segment doubles as the seed, so each bank gets its own pattern and saving the wrong bank
    // would show.
    FillBank(banks, segment, segment);
    SaveBankFile(banks, "bank.img", segment);
    const Bytes bankBytes(banks[segment].begin(), banks[segment].begin() + 65535);
    EXPECT_EQ(GetBytes("bank.img"), ImageFile(0xFD, segment, 0, 0xFFFF, bankBytes));
  }
}

TEST_F(MemoryImage, FaxPairComesBackExceptPlaneByte65535) {
  FillBank(banks, kFaxBankLow, 1);
  FillBank(banks, kFaxBankHigh, 2);
  const BankBytes savedLow = banks[kFaxBankLow], savedHigh = banks[kFaxBankHigh];
  SaveBankFile(banks, "pic.a", kFaxBankLow);
  SaveBankFile(banks, "pic.b", kFaxBankHigh);
  // New patterns replace the saved ones, so the comparison below passes only if the load really
  // puts the bytes back.
  FillBank(banks, kFaxBankLow, 3);
  FillBank(banks, kFaxBankHigh, 4);
  const std::uint8_t lowLastBefore = banks[kFaxBankLow][65535];
  const std::uint8_t highLastBefore = banks[kFaxBankHigh][65535];
  // If the old and new last bytes were equal, the check at the end could not tell a byte left
  // alone from one restored.
  ASSERT_NE(lowLastBefore, savedLow[65535]);
  LoadBankFile(banks, "pic.a", kFaxBankLow);
  LoadBankFile(banks, "pic.b", kFaxBankHigh);
  for (std::size_t i = 0; i < 65535; ++i) {
    ASSERT_EQ(banks[kFaxBankLow][i], savedLow[i]) << i;
    ASSERT_EQ(banks[kFaxBankHigh][i], savedHigh[i]) << i;
  }
  EXPECT_EQ(banks[kFaxBankLow][65535], lowLastBefore);
  EXPECT_EQ(banks[kFaxBankHigh][65535], highLastBefore);
}

TEST_F(MemoryImage, LoadedPairSavedAgainGivesIdenticalFiles) {
  // The bank fields must equal the segments saved from below, since the files are compared whole,
  // header included.
  PutBytes("one.a", ImageFile(0xFD, 0x6000, 0, 0xFFFF, Pattern(65535, 5)));
  PutBytes("one.b", ImageFile(0xFD, 0x7000, 0, 0xFFFF, Pattern(65535, 6)));
  FillBank(banks, kFaxBankLow, 7);
  LoadBankFile(banks, "one.a", kFaxBankLow);
  LoadBankFile(banks, "one.b", kFaxBankHigh);
  SaveBankFile(banks, "two.a", kFaxBankLow);
  SaveBankFile(banks, "two.b", kFaxBankHigh);
  EXPECT_EQ(GetBytes("two.a"), GetBytes("one.a"));
  EXPECT_EQ(GetBytes("two.b"), GetBytes("one.b"));
}

// Headers that other programs may write: the header's tag, bank and offset are
// ignored; the length field says how many bytes go in from offset 0.
TEST_F(MemoryImage, LoadsByTheLengthFieldAlone) {
  // `length` is what the header claims and `dataBytes` what really follows it. Keep `dataBytes` at
  // least as large as `length`, because the check reads `data[i]` for each `i` below `length`.
  struct Case {
    const char* what;
    std::uint8_t tag;
    std::uint16_t bank, offset, length;
    std::size_t dataBytes;
  };
  const std::vector<Case> cases{
      {"foreign tag, bank and offset", 0x00, 0x1234, 0x0100, 0xFFFF, 65535},
      {"short length field", 0xFD, 0xA000, 0, 100, 100},
      {"data beyond the length field", 0xFD, 0xA000, 0, 10, 20},
      {"zero length", 0xFD, 0xA000, 0, 0, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes data = Pattern(c.dataBytes, c.length);
    PutBytes("in.stv", ImageFile(c.tag, c.bank, c.offset, c.length, data));
    FillBank(banks, kFrameBank, 9);
    const BankBytes before = banks[kFrameBank];
    LoadBankFile(banks, "in.stv", kFrameBank);
    for (std::size_t i = 0; i < 65536; ++i) {
      // With length 10 and 20 data bytes, offsets 0 to 9 take the file's bytes and offset 10
      // onwards keeps the old fill; with length 0 the whole bank stays as it was.
      const std::uint8_t want = i < c.length ? data[i] : before[i];
      ASSERT_EQ(banks[kFrameBank][i], want) << i;
    }
    EXPECT_EQ(banks[kTableBank], BankBytes{});  // no other bank touched
  }
}

// The header promises 65535 bytes but 1000 follow. The load throws, yet those 1000 are already in
// the bank, so a caller that catches the error must not count on the old contents.
TEST_F(MemoryImage, FileShorterThanItsLengthFieldThrowsAfterCopying) {
  const Bytes data = Pattern(1000, 11);
  PutBytes("cut.b", ImageFile(0xFD, 0x7000, 0, 0xFFFF, data));
  FillBank(banks, kFaxBankHigh, 12);
  const BankBytes before = banks[kFaxBankHigh];
  EXPECT_THROW(LoadBankFile(banks, "cut.b", kFaxBankHigh), FileError);
  for (std::size_t i = 0; i < 65536; ++i) {
    ASSERT_EQ(banks[kFaxBankHigh][i], i < data.size() ? data[i] : before[i]) << i;
  }
}

TEST_F(MemoryImage, FileShorterThanItsHeaderOrMissingThrowsAndCopiesNothing) {
  // The header takes 7 bytes, so these sizes are an empty file, one cut inside the bank and offset
  // fields, and one that lacks just the last length byte.
  for (const std::size_t size : {0u, 3u, 6u}) {
    SCOPED_TRACE(size);
    const Bytes header = ImageFile(0xFD, 0x6000, 0, 0xFFFF, {});
    PutBytes("tiny.a", Bytes(header.begin(), header.begin() + static_cast<long>(size)));
    FillBank(banks, kFaxBankLow, 13);
    const BankBytes before = banks[kFaxBankLow];
    EXPECT_THROW(LoadBankFile(banks, "tiny.a", kFaxBankLow), FileError);
    EXPECT_EQ(banks[kFaxBankLow], before);
  }
  // Caught by hand because the message is checked as well as the type; a load that returns
  // normally is reported as a failure.
  try {
    LoadBankFile(banks, "none.a", kFaxBankLow);
    ADD_FAILURE() << "no FileError";
  } catch (const FileError& error) {
    EXPECT_EQ(std::string(error.what()), "Cannot read none.a");
  }
}

TEST_F(MemoryImage, SaveOverAWriteProtectedFileLeavesItWhole) {
  const Bytes old = ImageFile(0xFD, 0xA000, 0, 0xFFFF, Pattern(65535, 14));
  PutBytes("keep.stv", old);
  std::filesystem::permissions("keep.stv", std::filesystem::perms::owner_read);
  FillBank(banks, kFrameBank, 15);
  EXPECT_THROW(SaveBankFile(banks, "keep.stv", kFrameBank), FileError);
  EXPECT_EQ(GetBytes("keep.stv"), old);
  // The refused save must also leave no second file behind, such as a partly written one.
  EXPECT_EQ(test::AllNames(), std::set<std::string>{"keep.stv"});
}

// The file is stored in capitals and asked for in small letters, so the load has to find it even
// where the file system tells the two apart.
TEST_F(MemoryImage, CaseBlindLoad) {
  PutBytes("FAX1.A", ImageFile(0xFD, 0x6000, 0, 4, {1, 2, 3, 4}));
  LoadBankFile(banks, "fax1.a", kFaxBankLow);
  EXPECT_EQ(banks[kFaxBankLow][0], 1);
  EXPECT_EQ(banks[kFaxBankLow][3], 4);
}

}  // namespace
}  // namespace quavel
