// The file conversions: the 307K dump to a fax pair (low four bits, colour 15
// to black, command columns dropped, the input deleted only when safe), the
// fax pair to an SSTV picture (2x2 sums), the 64K memory image to an SSTV
// picture (scaling by the probe maximum, halves to even), and the menu.
#include "store/conversions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "platform/file_error.h"
#include "shell/screen_loop.h"
#include "store/fax_files.h"
#include "store/formats/memory_image.h"
#include "tests/store/store_helpers.h"
#include "tests/support/test_rig.h"

namespace quavel {
namespace {

using test::Bytes;
using test::GetBytes;
using test::PutBytes;

constexpr std::size_t kDump = 640 * 480;

// A dump whose dot (x, y) is dot(x, y).
template <typename F>
Bytes MakeDump(F dot, std::size_t size = kDump) {
  Bytes bytes(size, 0);
  for (std::size_t i = 0; i < std::min(size, kDump); ++i)
    bytes[i] = dot(static_cast<int>(i % 640), static_cast<int>(i / 640));
  return bytes;
}

// Fax level of the picture pixel (c, r) as the layout stores it.
int PlanePixel(const Banks& banks, int c, int r) {
  const std::size_t i = 256 * static_cast<std::size_t>(r) + static_cast<std::size_t>(c / 2);
  const std::uint8_t b = i < 65536 ? banks[kFaxBankLow][i] : banks[kFaxBankHigh][i - 65536];
  return c % 2 == 0 ? b >> 4 : b & 0x0F;
}

// The data bytes of a memory image file written by the program.
Bytes DataOf(const std::string& name) {
  const Bytes file = GetBytes(name);
  EXPECT_EQ(file.size(), kMemoryImageSize) << name;
  return file.size() > 7 ? Bytes(file.begin() + 7, file.end()) : Bytes{};
}

struct ConversionTest : ::testing::Test {
  test::TempDir dir;
  std::unique_ptr<test::Rig> rig = std::make_unique<test::Rig>();
  Program& p() { return rig->program; }
  Screen Run(Screen (*screen)(Program&), std::u32string_view keys) {
    rig->keyboard.Type(keys);
    return screen(p());
  }
};

TEST_F(ConversionTest, UniformDumpsGiveUniformPlanes) {
  struct Case {
    std::uint8_t dot;
    std::uint8_t planeByte;
  };
  for (const Case c :
       {Case{15, 0x00}, Case{14, 0xEE}, Case{0, 0x00}, Case{7, 0x77}, Case{0x3F, 0x00}, Case{0xA5, 0x55}}) {
    SCOPED_TRACE(int(c.dot));
    test::TempDir fresh;
    test::Rig r;
    PutBytes("dump.bin", Bytes(kDump, c.dot));
    r.keyboard.Type(U"dump.bin\rout\r");
    EXPECT_EQ(Convert307kToFax(r.program), Screen::ConversionMenu);
    const Bytes a = DataOf("out.a"), b = DataOf("out.b");
    ASSERT_EQ(a.size(), 65535u);
    EXPECT_EQ(std::count(a.begin(), a.end(), c.planeByte), 65535);
    EXPECT_EQ(std::count(b.begin(), b.begin() + 57344, c.planeByte), 57344);
    EXPECT_EQ(std::count(b.begin() + 57344, b.end(), 0), 8191) << "the spare area is not picture";
    EXPECT_EQ(r.program.shell.lastFileName, "out.b");
    EXPECT_FALSE(std::filesystem::exists("dump.bin"));
  }
}

// Byte pairs at dump columns 128, 129 of line 0 and the first plane byte.
TEST_F(ConversionTest, BytePairsBecomePlaneBytes) {
  struct Case {
    std::uint8_t left, right, planeByte;
  };
  for (const Case c : {Case{3, 12, 0x3C}, Case{15, 15, 0x00}, Case{14, 15, 0xE0}, Case{0x13, 0x2C, 0x3C},
                       Case{0x1F, 0x01, 0x01}, Case{0xF0, 0xFE, 0x0E}}) {
    SCOPED_TRACE(int(c.left));
    test::TempDir fresh;
    test::Rig r;
    Bytes dump(kDump, 0);
    dump[128] = c.left;
    dump[129] = c.right;
    PutBytes("d.bin", dump);
    r.keyboard.Type(U"d.bin\rout\r");
    Convert307kToFax(r.program);
    EXPECT_EQ(r.banks[kFaxBankLow][0], c.planeByte);
    EXPECT_EQ(r.banks[kFaxBankLow][1], 0);
    EXPECT_EQ(DataOf("out.a")[0], c.planeByte);
  }
}

// The command columns never reach the picture; picture dot (128 + c, r) is
// plane pixel (c, r), 15 turned to 0, the high four bits ignored.
TEST_F(ConversionTest, CommandColumnsAreIgnored) {
  const Bytes noise = test::Pattern(kDump, 7);
  const auto picture = [&](int x, int y) { return noise[static_cast<std::size_t>(y * 640 + x)]; };
  Bytes planes[2];
  for (int variant = 0; variant < 2; ++variant) {
    test::TempDir fresh;
    test::Rig r;
    PutBytes("d.bin", MakeDump([&](int x, int y) -> std::uint8_t {
               if (x >= 128) return picture(x, y);
               return variant == 0 ? 0 : static_cast<std::uint8_t>(x * 31 + y);
             }));
    r.keyboard.Type(U"d.bin\ro\r");
    Convert307kToFax(r.program);
    for (int y = 0; y < 480; y += 7) {
      for (int c = 0; c < 512; ++c) {
        const int low = picture(128 + c, y) & 0x0F;
        ASSERT_EQ(PlanePixel(r.banks, c, y), low == 15 ? 0 : low) << c << "," << y;
      }
    }
    planes[variant] = DataOf("o.a");
    const Bytes b = DataOf("o.b");
    planes[variant].insert(planes[variant].end(), b.begin(), b.end());
  }
  EXPECT_EQ(planes[0], planes[1]);
}

TEST_F(ConversionTest, LineCounterEndsAtTheLastLine) {
  PutBytes("d.bin", Bytes(kDump, 1));
  Run(Convert307kToFax, U"d.bin\ro\r");
  EXPECT_EQ(rig->Row(8), "Line:  479");
  EXPECT_EQ(rig->Row(2), std::string(25, ' ') + "QUAVEL BINARY FILE CONVERSION");
  EXPECT_EQ(rig->Row(5), std::string(28, ' ') + "Converting file [d.bin]");
}

TEST_F(ConversionTest, OutputPairLoadsAndTheInputIsGone) {
  PutBytes("shot.bin", MakeDump([](int x, int y) { return static_cast<std::uint8_t>((x / 3 + y) % 15); }));
  EXPECT_EQ(Run(Convert307kToFax, U"shot.bin\rpic\r"), Screen::ConversionMenu);
  EXPECT_FALSE(std::filesystem::exists("shot.bin"));

  test::Rig loader;
  loader.keyboard.Type(U"pic\r");
  EXPECT_EQ(FaxLoad(loader.program), Screen::CallEngine);
  for (int y = 0; y < 480; y += 11)
    for (int c = 0; c < 512; c += 5)
      ASSERT_EQ(PlanePixel(loader.banks, c, y), ((128 + c) / 3 + y) % 15) << c << "," << y;
}

// A missing or short dump is a file error before anything is written or deleted.
TEST_F(ConversionTest, ShortOrMissingDumpTouchesNothing) {
  for (const long size : {-1L, 0L, 1000L, static_cast<long>(kDump) - 1}) {
    SCOPED_TRACE(size);
    test::TempDir fresh;
    test::Rig r;
    const Bytes oldA = test::Pattern(kMemoryImageSize, 1), oldB = test::Pattern(kMemoryImageSize, 2);
    PutBytes("out.a", oldA);
    PutBytes("out.b", oldB);
    const Bytes input = test::Pattern(size < 0 ? 0 : static_cast<std::size_t>(size), 3);
    if (size >= 0) PutBytes("d.bin", input);
    test::FillBank(r.banks, kFaxBankLow, 4);
    const BankBytes before = r.banks[kFaxBankLow];
    r.keyboard.Type(U"d.bin\rout\r");
    EXPECT_THROW(Convert307kToFax(r.program), FileError);
    EXPECT_EQ(GetBytes("out.a"), oldA);
    EXPECT_EQ(GetBytes("out.b"), oldB);
    const std::set<std::string> expected =
        size < 0 ? std::set<std::string>{"out.a", "out.b"} : std::set<std::string>{"d.bin", "out.a", "out.b"};
    EXPECT_EQ(test::AllNames(), expected);
    if (size >= 0) {
      EXPECT_EQ(GetBytes("d.bin"), input);
    }
    EXPECT_TRUE(r.banks[kFaxBankLow] == before);
  }
}

// An output name the file system refuses (empty before the extension, or
// with "?" or "*") fails before any file is written; the input stays.
TEST_F(ConversionTest, RefusedOutputNameKeepsTheInput) {
  for (const std::u32string name : {U"", U"a?b", U"p*"}) {
    test::TempDir fresh;
    test::Rig r;
    PutBytes("d.bin", Bytes(kDump, 4));
    r.keyboard.Type(U"d.bin\r" + name + U"\r");
    EXPECT_THROW(Convert307kToFax(r.program), FileError);
    EXPECT_EQ(test::AllNames(), std::set<std::string>{"d.bin"});
  }
}

TEST_F(ConversionTest, LongerDumpIsConvertedAndKept) {
  Bytes dump = MakeDump([](int x, int) { return static_cast<std::uint8_t>(x % 16); }, kDump + 100);
  PutBytes("big.bin", dump);
  Run(Convert307kToFax, U"big.bin\ro\r");
  EXPECT_EQ(GetBytes("big.bin"), dump);
  EXPECT_EQ(PlanePixel(rig->banks, 0, 0), 0);  // dump column 128: 128 % 16 = 0
  EXPECT_EQ(PlanePixel(rig->banks, 14, 479), 14);
  EXPECT_EQ(PlanePixel(rig->banks, 15, 479), 0);  // 15 becomes black
}

// An input that is one of the outputs (also under another letter case) is
// replaced by the output and never deleted.
TEST_F(ConversionTest, InputNamingAnOutputIsNotDeleted) {
  for (const auto& [inputName, typed, output] : std::vector<std::tuple<std::string, std::u32string, std::u32string>>{
           {"pic.a", U"pic.a", U"pic"}, {"pic.b", U"pic.b", U"pic"}, {"Pic.a", U"PIC.A", U"pic"}}) {
    SCOPED_TRACE(inputName);
    test::TempDir fresh;
    test::Rig r;
    PutBytes(inputName, Bytes(kDump, 9));
    r.keyboard.Type(typed + U"\r" + output + U"\r");
    EXPECT_EQ(Convert307kToFax(r.program), Screen::ConversionMenu);
    const Bytes a = DataOf(inputName == "Pic.a" ? "Pic.a" : "pic.a");
    EXPECT_EQ(std::count(a.begin(), a.end(), 0x99), 65535);
    EXPECT_EQ(DataOf("pic.b")[0], 0x99);
  }
}

TEST_F(ConversionTest, FaxOfWhiteGivesSstvSixty) {
  BankBytes white{};
  white.fill(0xFF);
  Banks source;
  source[kFaxBankLow] = white;
  source[kFaxBankHigh] = white;
  SaveBankFile(source, "w.a", kFaxBankLow);
  SaveBankFile(source, "w.b", kFaxBankHigh);
  // Plane byte 65,535 (line 255, columns 510, 511) is in neither file: it
  // keeps what the plane held, here an earlier white picture.
  rig->banks[kFaxBankLow][65535] = 0xFF;
  EXPECT_EQ(Run(ConvertFaxToSstv, U"w\rs\r"), Screen::ConversionMenu);
  const Bytes frame = DataOf("s.stv");
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const std::uint8_t v = frame[static_cast<std::size_t>(320 * y + x)];
      if (x >= 64) ASSERT_EQ(v, 60) << x << "," << y;
      else ASSERT_TRUE(v == 0 || v == 15) << "only the legend left of column 64";
    }
  }
  EXPECT_EQ(rig->program.shell.lastFileName, "s.stv");
  EXPECT_TRUE(std::filesystem::exists("w.a") && std::filesystem::exists("w.b"));
  EXPECT_EQ(rig->display.Mode(), DisplayMode::Vga13h);
  EXPECT_EQ(rig->display.ColourRegister(40), Rgb666::Grey(40));
}

// Every SSTV dot is the sum of its 2x2 block of fax pixels.
TEST_F(ConversionTest, FaxToSstvSumsBlocks) {
  Banks source;
  test::FillBank(source, kFaxBankLow, 11);
  test::FillBank(source, kFaxBankHigh, 12);
  SaveBankFile(source, "f.a", kFaxBankLow);
  SaveBankFile(source, "f.b", kFaxBankHigh);
  rig->banks[kFaxBankLow][65535] = 0x5A;  // in neither file: the plane keeps it
  source[kFaxBankLow][65535] = 0x5A;
  Run(ConvertFaxToSstv, U"f\rs\r");
  const BankBytes& frame = rig->banks[kFrameBank];
  for (int y = 0; y < 200; ++y) {
    for (int x = 64; x < 320; ++x) {
      const int c = 2 * (x - 64);
      const int sum = PlanePixel(source, c, 2 * y) + PlanePixel(source, c + 1, 2 * y) +
                      PlanePixel(source, c, 2 * y + 1) + PlanePixel(source, c + 1, 2 * y + 1);
      ASSERT_EQ(frame[static_cast<std::size_t>(320 * y + x)], sum) << x << "," << y;
    }
  }
}

// A 64K input: probe maximum m at offset 0 (not drawn), value v at the last
// dot of the picture (offset 63,999, outside the probe), drawn at (319, 199).
TEST_F(ConversionTest, SixtyFourKScaling) {
  struct Case {
    std::uint8_t m, v;
    int dot;
  };
  const std::vector<Case> cases{
      {16, 16, 64}, {16, 15, 0},  {16, 3, 12},  {16, 100, 400 % 256}, {17, 17, 34},   {17, 3, 6},
      {31, 31, 62}, {31, 15, 30}, {32, 32, 32}, {32, 15, 15},         {40, 200, 200}, {63, 63, 63},
      {64, 64, 32}, {64, 3, 2},   {64, 5, 2},   {127, 127, 64},       {127, 1, 0},    {128, 128, 32},
      {128, 2, 0},  {128, 6, 2},  {128, 10, 2}, {128, 14, 4},         {255, 255, 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "m=" << int(c.m) << " v=" << int(c.v));
    test::TempDir fresh;
    test::Rig r;
    Bytes data(64000, 0);
    data[0] = c.m;
    data[63999] = c.v;
    PutBytes("in.bin", test::ImageFile(0xFD, 0xA000, 0, 64000, data));
    r.program.shell.lastFileName = "before";
    r.keyboard.Type(U"in.bin\rout\r");
    EXPECT_EQ(Convert64kToSstv(r.program), Screen::ConversionMenu);
    EXPECT_EQ(r.banks[kFrameBank][320 * 199 + 319], c.dot);
    EXPECT_EQ(DataOf("out.stv")[320 * 199 + 319], c.dot);
    EXPECT_FALSE(std::filesystem::exists("in.bin"));
    EXPECT_EQ(r.program.shell.lastFileName, "out.stv");
  }
}

// Picture columns 64..319 come from image bytes 64 + 320 y + c; the probe
// covers offsets 0..16,384 only.
TEST_F(ConversionTest, SixtyFourKLayoutAndProbe) {
  Bytes data = test::Pattern(64000, 21);
  for (auto& b : data) b &= 0x3F;  // all below 64: drawn unscaled when m is 32..63
  data[100] = 63;
  data[16385] = 255;  // past the probe: does not change the scaling
  PutBytes("m.bin", test::ImageFile(0, 0, 0, 64000, data));
  Run(Convert64kToSstv, U"m.bin\rs\r");
  const BankBytes& frame = rig->banks[kFrameBank];
  for (int y = 0; y < 200; ++y)
    for (int x = 64; x < 320; ++x)
      ASSERT_EQ(frame[static_cast<std::size_t>(320 * y + x)], data[static_cast<std::size_t>(64 + 320 * y + x - 64)]);
}

TEST_F(ConversionTest, SixtyFourKInputNamingTheOutputIsKept) {
  PutBytes("pic.stv", test::ImageFile(0xFD, 0xA000, 0, 64000, Bytes(64000, 20)));
  Run(Convert64kToSstv, U"pic.stv\rpic\r");
  ASSERT_TRUE(std::filesystem::exists("pic.stv"));
  EXPECT_EQ(DataOf("pic.stv")[64], 40);  // m = 20 doubles
}

TEST_F(ConversionTest, QuitAtTheFirstPromptTouchesNothing) {
  using ScreenFn = Screen (*)(Program&);
  for (const ScreenFn screen : {ScreenFn{Convert307kToFax}, ScreenFn{ConvertFaxToSstv}, ScreenFn{Convert64kToSstv}}) {
    for (const std::u32string keys : {U"q\r", U"Q\r", U"  q \r"}) {
      test::TempDir fresh;
      auto r = std::make_unique<test::Rig>();
      PutBytes("q", Bytes(kDump, 1));
      PutBytes("q.a", Bytes(kMemoryImageSize, 2));
      PutBytes("q.b", Bytes(kMemoryImageSize, 3));
      for (const Segment s : {kFaxBankLow, kFaxBankHigh, kFrameBank}) test::FillBank(r->banks, s, s);
      const auto banks = std::make_unique<Banks>(r->banks);
      r->keyboard.Type(keys);
      EXPECT_EQ(screen(r->program), Screen::ConversionMenu);
      EXPECT_EQ(test::AllNames(), (std::set<std::string>{"q", "q.a", "q.b"}));
      EXPECT_EQ(GetBytes("q"), Bytes(kDump, 1));
      EXPECT_TRUE(r->banks.bytes == banks->bytes);
      EXPECT_EQ(r->keyboard.Left(), 0u);
    }
  }
}

TEST_F(ConversionTest, MenuTextAndKeys) {
  struct Case {
    std::u32string keys;
    Screen next;
  };
  for (const Case& c : {Case{U"1", Screen::Convert307kToFax}, Case{U"2", Screen::ConvertFaxToSstv},
                        Case{U"3", Screen::Convert64kToSstv}, Case{U"q", Screen::MainMenu},
                        Case{U"Q", Screen::MainMenu}, Case{U"x4 2", Screen::ConvertFaxToSstv}}) {
    test::Rig r;
    r.program.shell.family = "SSTV";
    r.keyboard.Type(c.keys);
    EXPECT_EQ(ConversionMenu(r.program), c.next);
    EXPECT_EQ(r.program.shell.family, "");
    EXPECT_EQ(r.program.errorFallback, Screen::ConversionMenu);
    EXPECT_EQ(r.display.Mode(), DisplayMode::Text80x25);
    EXPECT_EQ(r.Row(1), std::string(27, ' ') + "<FILE CONVERSION OPTIONS>");
    EXPECT_EQ(r.Row(4), std::string(24, ' ') + "<1> 307K binary to 480 line fax");
    EXPECT_EQ(r.Row(6), std::string(24, ' ') + "<2> 480 line fax to SSTV");
    EXPECT_EQ(r.Row(8), std::string(24, ' ') + "<3> 64K binary to SSTV");
    EXPECT_EQ(r.Row(10), std::string(24, ' ') + "<Q>uit file conversion");
    EXPECT_EQ(r.Row(13), std::string(29, ' ') + "Key desired option...");
  }
}

// With no recovery armed, a file error of a conversion shows its line and
// continues at the conversion menu.
TEST_F(ConversionTest, FileErrorWithoutRecoveryReturnsToTheMenu) {
  rig->keyboard.Type(U"1missing.bin\rout\r ");
  EXPECT_THROW(RunScreens(p(), Screen::ConversionMenu), test::KeysExhausted);
  EXPECT_EQ(rig->Row(1), std::string(27, ' ') + "<FILE CONVERSION OPTIONS>");
  EXPECT_FALSE(std::filesystem::exists("out.a"));
}

}  // namespace
}  // namespace quavel
