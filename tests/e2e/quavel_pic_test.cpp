// The companion tool quavel-pic, run as a program: export and import round
// trips of fax and SSTV pictures, the aspect of an imported picture, the
// page of a printed grey wedge measured from its PNG, and bad arguments.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>

#include "platform/png_file.h"
#include "print/fax_print.h"
#include "store/formats/memory_image.h"
#include "tests/store/store_helpers.h"
#include "tests/support/run_binary.h"
#include "tests/support/run_pic.h"
#include "tests/support/test_rig.h"

extern char** environ;

namespace quavel {
namespace {

using test::PicRun;
using test::RunPic;

namespace fs = std::filesystem;
using test::Bytes;

// The grey of each pixel of a grey PNG (read as RGB, all three equal).
std::vector<int> GreyOf(const std::string& path, int width, int height) {
  const auto image = ReadPng(path);
  EXPECT_TRUE(image) << path;
  if (!image) return {};
  EXPECT_EQ(image->width, width);
  EXPECT_EQ(image->height, height);
  std::vector<int> grey;
  for (std::size_t i = 0; i + 2 < image->rgb.size(); i += 3) {
    EXPECT_TRUE(image->rgb[i] == image->rgb[i + 1] && image->rgb[i] == image->rgb[i + 2]);
    grey.push_back(image->rgb[i]);
  }
  return grey;
}

void ExpectOk(const PicRun& run) {
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
}

// The fax level of pixel (c, r) of a plane held in banks.
int PlanePixel(const Banks& banks, int c, int r) {
  const std::size_t i = 256 * static_cast<std::size_t>(r) + static_cast<std::size_t>(c / 2);
  const std::uint8_t b = i < 65536 ? banks[kFaxBankLow][i] : banks[kFaxBankHigh][i - 65536];
  return c % 2 == 0 ? b >> 4 : b & 0x0F;
}

TEST(QuavelPic, FaxPictureRoundTrip) {
  test::TempDir dir;
  auto source = std::make_unique<Banks>();
  test::FillBank(*source, kFaxBankLow, 31);
  test::FillBank(*source, kFaxBankHigh, 32);
  source->bytes[1][65535] = 0;  // in neither file
  SaveBankFile(*source, "orig.a", kFaxBankLow);
  SaveBankFile(*source, "orig.b", kFaxBankHigh);

  ExpectOk(RunPic({"export", "orig", "one.png"}));
  const auto grey = GreyOf("one.png", 512, 480);
  ASSERT_EQ(grey.size(), 512u * 480u);
  for (int r = 0; r < 480; ++r)
    for (int c = 0; c < 512; ++c)
      ASSERT_EQ(grey[static_cast<std::size_t>(512 * r + c)], 17 * PlanePixel(*source, c, r));
  for (const char* name : {"orig.a", "orig.b"}) {
    ExpectOk(RunPic({"export", name, "named.png"}));
    EXPECT_EQ(GreyOf("named.png", 512, 480), grey) << name;
  }

  ExpectOk(RunPic({"import", "one.png", "back"}));
  ExpectOk(RunPic({"export", "back.b", "two.png"}));
  EXPECT_EQ(GreyOf("two.png", 512, 480), grey);
  const Bytes a = test::GetBytes("back.a"), b = test::GetBytes("back.b");
  const Bytes origA = test::GetBytes("orig.a"), origB = test::GetBytes("orig.b");
  EXPECT_EQ(a, origA);
  ASSERT_EQ(b.size(), kMemoryImageSize);
  EXPECT_TRUE(std::equal(b.begin(), b.begin() + 7 + 57344, origB.begin())) << "lines 256..479";
}

TEST(QuavelPic, SstvPictureRoundTrip) {
  test::TempDir dir;
  Bytes data = test::Pattern(65535, 41);
  for (auto& v : data) v = static_cast<std::uint8_t>(v % 61);
  test::PutBytes("pic.stv", test::ImageFile(0xFD, 0xA000, 0, 65535, data));

  ExpectOk(RunPic({"export", "pic.stv", "one.png"}));
  const auto grey = GreyOf("one.png", 320, 200);
  ASSERT_EQ(grey.size(), 64000u);
  for (std::size_t i = 0; i < grey.size(); ++i) ASSERT_EQ(grey[i], std::lround(data[i] * 255.0 / 63.0)) << i;

  ExpectOk(RunPic({"import", "--sstv", "one.png", "back"}));
  ExpectOk(RunPic({"export", "back.stv", "two.png"}));
  EXPECT_EQ(GreyOf("two.png", 320, 200), grey);
  const Bytes back = test::GetBytes("back.stv");
  ASSERT_EQ(back.size(), kMemoryImageSize);
  EXPECT_TRUE(std::equal(back.begin() + 7, back.begin() + 7 + 64000, data.begin()));
}

// The extent of the pixels that differ from `padding`, and the lengths of
// the dark run through the middle of that extent, across and down.
struct Measure {
  int left = 1 << 20, right = -1, top = 1 << 20, bottom = -1;
  int darkAcross = 0, darkDown = 0;
};

Measure MeasurePicture(const std::vector<int>& grey, int width, int height, int padding, int darkBelow) {
  Measure m;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (grey[static_cast<std::size_t>(y * width + x)] != padding) {
        m.left = std::min(m.left, x), m.right = std::max(m.right, x);
        m.top = std::min(m.top, y), m.bottom = std::max(m.bottom, y);
      }
  const int midX = (m.left + m.right) / 2, midY = (m.top + m.bottom) / 2;
  for (int x = m.left; x <= m.right; ++x) m.darkAcross += grey[static_cast<std::size_t>(midY * width + x)] < darkBelow;
  for (int y = m.top; y <= m.bottom; ++y) m.darkDown += grey[static_cast<std::size_t>(y * width + midX)] < darkBelow;
  return m;
}

// A 1000x700 colour picture, a light field with a centred black square of
// 350, fits 512 wide (fax) or 283 wide (SSTV) and keeps its proportions.
TEST(QuavelPic, ImportKeepsTheAspect) {
  test::TempDir dir;
  RgbImage image;
  image.width = 1000;
  image.height = 700;
  image.rgb.resize(1000u * 700u * 3u);
  for (int y = 0; y < 700; ++y) {
    for (int x = 0; x < 1000; ++x) {
      const bool square = x >= 325 && x < 675 && y >= 175 && y < 525;
      std::uint8_t* px = &image.rgb[3u * static_cast<std::size_t>(y * 1000 + x)];
      px[0] = square ? 0 : 200, px[1] = square ? 0 : 220, px[2] = square ? 0 : 180;
    }
  }
  ASSERT_TRUE(WritePng("wide.png", image));

  ExpectOk(RunPic({"import", "wide.png", "fax"}));
  ExpectOk(RunPic({"export", "fax", "fax.png"}));
  const Measure fax = MeasurePicture(GreyOf("fax.png", 512, 480), 512, 480, 255, 100);
  EXPECT_EQ(fax.left, 0);
  EXPECT_EQ(fax.right, 511);
  EXPECT_NEAR(fax.bottom - fax.top + 1, 512.0 * 700 / 1000, 1.0);
  EXPECT_NEAR((fax.top + fax.bottom) / 2.0, 239.5, 1.0);
  EXPECT_NEAR(fax.darkAcross, 512.0 * 350 / 1000, 2.0);
  EXPECT_NEAR(fax.darkDown, fax.darkAcross, 3.0);  // filter edges; a stretch to 480 rows would give 240

  ExpectOk(RunPic({"import", "--sstv", "wide.png", "sstv"}));
  ExpectOk(RunPic({"export", "sstv.stv", "sstv.png"}));
  const auto sstvGrey = GreyOf("sstv.png", 320, 200);
  const Measure sstv = MeasurePicture(sstvGrey, 320, 200, 0, 100);
  // By default the columns both transmitters send, 64..295.
  EXPECT_EQ(sstv.left, 64);
  EXPECT_EQ(sstv.right, 295);
  EXPECT_NEAR(sstv.bottom - sstv.top + 1, 232.0 * 700 / 1000, 1.0);
  EXPECT_NEAR(sstv.darkAcross, 232.0 * 350 / 1000, 2.0);
  EXPECT_NEAR(sstv.darkDown, sstv.darkAcross, 3.0);
  for (const int v : sstvGrey) ASSERT_LE(v, std::lround(60 * 255.0 / 63.0)) << "levels 0..60";

  // --columns chooses them: the 36-second mode's 64..319.
  ExpectOk(RunPic({"import", "--sstv", "--columns", "64:319", "wide.png", "sstv36"}));
  ExpectOk(RunPic({"export", "sstv36.stv", "sstv36.png"}));
  const Measure sstv36 = MeasurePicture(GreyOf("sstv36.png", 320, 200), 320, 200, 0, 100);
  EXPECT_EQ(sstv36.left, 64);
  EXPECT_EQ(sstv36.right, 319);
  EXPECT_NEAR(sstv36.darkAcross, 256.0 * 350 / 1000, 2.0);
}

// The page of a printed fax wedge of 16 strips (32 fax columns each, level k
// in strip k): inside each strip every 4x4 block holds the published number
// of dots of its level; the lines of the moves between row groups and the
// band left and right of the picture stay white.
void ExpectWedgePage(const std::string& png, int extraBlackBlocksInLastStrip = 0) {
  const auto page = GreyOf(png, 2550, 3300);
  ASSERT_EQ(page.size(), 2550u * 3300u);
  const auto ink = [&](int x, int y) {
    return page[static_cast<std::size_t>(y) * 2550 + static_cast<std::size_t>(x)] < 128;
  };
  constexpr int kPublishedDots[16] = {16, 15, 14, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
  for (int k = 0; k < 16; ++k) {
    const int firstScreen = 84 + 32 * k + 1, lastScreen = 84 + 32 * k + 30;  // strip inside, one column in
    long dots = 0, blocks = 0;
    for (int g = 0; g < 384; ++g) {
      for (int sx = firstScreen; sx <= lastScreen; ++sx) {
        ++blocks;
        for (int r = 0; r < 4; ++r)
          for (int c = 0; c < 4; ++c) dots += ink(75 + 4 * (sx - 40) + c, 150 + 5 * g + 1 + r);
      }
    }
    EXPECT_EQ(dots, kPublishedDots[k] * blocks + (k == 15 ? 16 * extraBlackBlocksInLastStrip : 0)) << "strip " << k;
  }
  for (int g = 0; g < 384; ++g)
    for (int x = 0; x < 2550; ++x) ASSERT_FALSE(ink(x, 150 + 5 * g)) << g;
  for (int y = 0; y < 3300; y += 3) {
    for (int x = 0; x < 75 + 4 * 44; ++x) ASSERT_FALSE(ink(x, y));
    for (int x = 75 + 4 * 556; x < 2550; ++x) ASSERT_FALSE(ink(x, y));
  }
}

// The wedge drawn on the fax picture screen and printed with the print key.
TEST(QuavelPic, PageOfAPrintedWedge) {
  test::TempDir dir;
  {
    auto rig = std::make_unique<test::Rig>();
    rig->display.SetMode(DisplayMode::Vga12h);
    rig->display.FillBox(0, 0, 127, 479, 9);
    for (int k = 0; k < 16; ++k) rig->display.FillBox(128 + 32 * k, 0, 159 + 32 * k, 479, static_cast<std::uint8_t>(k));
    rig->program.shell.family = "FAX";
    ASSERT_EQ(FaxPrint(rig->program), Screen::FaxMenu);
  }
  ExpectOk(RunPic({"page", "lpt1.bin", "page.png"}));
  ExpectWedgePage("page.png");
}

// The whole way: the wedge as a fax pair, loaded and printed by the program
// run headless, its stream sent to QUAVEL_PRINTER, rendered by the tool.
TEST(QuavelPic, ProgramPrintOfALoadedWedge) {
  auto banks = std::make_unique<Banks>();
  for (int r = 0; r < 480; ++r)
    for (int k = 0; k < 256; ++k) {
      const int level = (2 * k) / 32;
      const std::size_t i = 256 * static_cast<std::size_t>(r) + static_cast<std::size_t>(k);
      (i < 65536 ? banks->bytes[1][i] : banks->bytes[2][i - 65536]) = static_cast<std::uint8_t>(level * 0x11);
    }
  test::BinaryRun request;
  request.environment = {{"QUAVEL_DISPLAY", "headless"},
                         {"QUAVEL_RX", "silence"},
                         {"QUAVEL_TX", "none"},
                         {"QUAVEL_PRINTER", "printed.prn"}};
  request.keyScript = "1 L \"wedge\" <Enter> P Q Q";
  const Bytes a = MemoryImageBytes(*banks, kFaxBankLow), b = MemoryImageBytes(*banks, kFaxBankHigh);
  request.files = {{"wedge.a", std::string(a.begin(), a.end())}, {"wedge.b", std::string(b.begin(), b.end())}};
  const auto result = test::RunQuavelBinary(request);
  ASSERT_EQ(result.status, 0) << result.stderrText;
  EXPECT_EQ(result.FilesWritten(), std::vector<std::string>{"printed.prn"});
  const auto stream = result.File("printed.prn");
  ASSERT_TRUE(stream);
  EXPECT_EQ(stream->size(), 473876u);

  test::TempDir dir;
  test::PutBytes("printed.prn", Bytes(stream->begin(), stream->end()));
  ExpectOk(RunPic({"page", "printed.prn", "page.png"}));
  // Plane byte 65,535 (line 255, columns 510, 511) is in neither file of a
  // pair, so the program's fresh plane shows black there: one block of strip
  // 15 (screen column 594 after centring; row 255 is printed).
  ExpectWedgePage("page.png", 1);
}

// Runs a command line that must be refused: status 2, nothing on standard
// output, the folder's names still `before`.
PicRun RunRefused(const std::vector<std::string>& args, const std::set<std::string>& before) {
  const PicRun run = RunPic(args);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(test::AllNames(), before);
  return run;
}

TEST(QuavelPic, BadArgumentsWriteNothing) {
  test::TempDir dir;
  Banks banks;
  SaveBankFile(banks, "f.a", kFaxBankLow);
  SaveBankFile(banks, "f.b", kFaxBankHigh);
  SaveBankFile(banks, "only.a", kFaxBankLow);
  test::PutBytes("short.stv", Bytes(100, 0xFD));
  test::PutBytes("notpng.png", Bytes(50, 'x'));
  test::PutBytes("bad.bin", Bytes(20, 'y'));
  test::PutBytes("cut.bin", Bytes{0x1B, 'E', 0x1B, '*', 'r', '0', 'A', 0x1B, '*', 'b', '9', 'W', 1});
  RgbImage small;
  small.width = 4, small.height = 3;
  small.rgb.assign(36, 128);
  ASSERT_TRUE(WritePng("in.png", small));
  const auto before = test::AllNames();

  const std::vector<std::vector<std::string>> cases{
      {},
      {"bogus"},
      {"export"},
      {"export", "f"},
      {"export", "f", "o.png", "extra"},
      {"export", "missing", "o.png"},
      {"export", "short.stv", "o.png"},
      {"export", "only", "o.png"},
      {"export", "--sstv", "f", "o.png"},
      {"export", "", "o.png"},
      {"export", "f", "nodir/o.png"},
      {"import", "in.png"},
      {"import", "missing.png", "o"},
      {"import", "notpng.png", "o"},
      {"import", "--bogus", "in.png", "o"},
      {"import", "in.png", "nodir/o"},
      {"import", "--sstv", "in.png", "nodir/o"},
      {"import", "--sstv", "--columns", "100:50", "in.png", "o"},
      {"import", "--sstv", "--columns", "0:320", "in.png", "o"},
      {"import", "--sstv", "--columns", "64-295", "in.png", "o"},
      {"import", "--sstv", "in.png", "o", "--columns"},
      {"import", "--columns", "64:295", "in.png", "o"},
      {"page", "bad.bin", "o.png"},
      {"page", "cut.bin", "o.png"},
      {"page", "missing.bin", "o.png"},
      {"page", "f.a"},
  };
  for (const auto& args : cases) {
    std::string shown;
    for (const auto& a : args) shown += "[" + a + "]";
    SCOPED_TRACE(shown);
    const PicRun run = RunRefused(args, before);
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(run.err.rfind("quavel-pic: ", 0), 0u) << run.err;
  }
}

TEST(QuavelPic, HelpShowsEveryCommand) {
  test::TempDir dir;
  const PicRun run = RunPic({"--help"});
  EXPECT_EQ(run.status, 0);
  for (const char* form :
       {"quavel-pic export IN OUT.png", "quavel-pic import [--sstv] IN.png OUT", "quavel-pic page STREAM OUT.png"})
    EXPECT_NE(run.out.find(form), std::string::npos) << form;
  EXPECT_TRUE(test::AllNames().empty());
}

// Each refusal is one line naming the argument and what it takes.
TEST(QuavelPic, RefusalsNameTheArgumentAndWhatItTakes) {
  test::TempDir dir;
  RgbImage small;
  small.width = 4, small.height = 3;
  small.rgb.assign(36, 128);
  ASSERT_TRUE(WritePng("in.png", small));
  const auto before = test::AllNames();
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases{
      {{}, "no command given"},
      {{"bogus"}, "unknown command \"bogus\""},
      {{"import", "--sstv", "--columns", "0:320", "in.png", "o"},
       "--columns: \"0:320\" is not A:B with 0 <= A <= B <= 319"},
      {{"import", "--sstv", "in.png", "o", "--columns"}, "--columns needs A:B with 0 <= A <= B <= 319"},
      {{"import", "--columns", "64:295", "in.png", "o"}, "--columns requires --sstv"},
      {{"import", "--bogus", "in.png", "o"}, "\"--bogus\" is not an argument of quavel-pic import [--sstv] IN.png OUT"},
      {{"export", "in.png", "o.png", "extra"}, "\"extra\" is not an argument of quavel-pic export IN OUT.png"},
      {{"export", "", "o.png"}, "IN needs a file name"},
      {{"page", "in.png"}, "OUT.png is required"},
      {{"audio", "x"}, "\"x\" is not an argument of quavel-pic audio"},
      {{"ptt"}, "ptt needs test or off"},
      {{"ptt", "test", "61"}, "SECONDS: \"61\" is not a number of seconds from 0 to 60"},
      {{"ptt", "test", "0"}, "SECONDS: \"0\" is not a number of seconds from 0 to 60"},
      {{"ptt", "test", "1s"}, "SECONDS: \"1s\" is not a number of seconds from 0 to 60"},
  };
  for (const auto& [args, line] : cases) {
    SCOPED_TRACE(line);
    EXPECT_EQ(RunRefused(args, before).err, "quavel-pic: " + line + " (quavel-pic --help shows the usage)\n");
  }
}

TEST(QuavelPic, EveryCommandInTheHelpAndEachWithItsOwn) {
  test::TempDir dir;
  const PicRun help = RunPic({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: quavel-pic COMMAND ARGUMENTS\n", 0), 0u) << help.out;
  for (const char* form : {"quavel-pic audio\n", "quavel-pic ptt test [SECONDS]\n", "quavel-pic ptt off\n"})
    EXPECT_NE(help.out.find(form), std::string::npos) << form;
  for (const char* same : {"-h", "help"}) EXPECT_EQ(RunPic({same}).out, help.out) << same;

  const PicRun import = RunPic({"import", "--help"});
  EXPECT_EQ(import.status, 0);
  EXPECT_EQ(import.out.rfind("usage: quavel-pic import [--sstv] IN.png OUT\n", 0), 0u) << import.out;
  EXPECT_NE(import.out.find("--columns A:B"), std::string::npos) << import.out;
  const PicRun ptt = RunPic({"ptt", "--help"});
  EXPECT_NE(ptt.out.find("quavel-pic ptt test [SECONDS]\n"), std::string::npos) << ptt.out;
  EXPECT_EQ(ptt.out.find("quavel-pic export"), std::string::npos) << ptt.out;
  EXPECT_TRUE(test::AllNames().empty());
}

}  // namespace
}  // namespace quavel
