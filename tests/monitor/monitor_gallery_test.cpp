// The gallery page in a real browser: rendered headless from the file system,
// its screenshot must show the thumbnails of the pictures received, in
// colour for a colour picture.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "colour/colour_modes.h"
#include "platform/png_file.h"
#include "tests/monitor/colour_fixtures.h"
#include "tests/monitor/monitor_fixtures.h"
#include "tests/support/needed_tool.h"
#include "tests/support/test_rig.h"

namespace quavel::test {
namespace {

// Takes the first of the two paths that exists, in the order written. With neither there it gives
// an empty string, which both tests turn into a skip before they build any audio.
std::string FindBrowser() {
  for (const char* path : {"/usr/bin/chromium", "/usr/bin/chromium-browser"})
    if (std::filesystem::exists(path)) return path;
  return {};
}

// For the shell that std::system starts: within single quotes blanks and semicolons lose their
// meaning. The text must hold no single quote itself, since none is escaped.
std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// Positions (top-left) of 40x40 squares of pixels that are `like`, at least
// 200 pixels apart: the halves of the thumbnails (text and frames are never
// that large).
template <typename Like>
std::vector<std::pair<int, int>> Squares(const RgbImage& image, Like like) {
  constexpr int kSide = 40;
  const int w = image.width, h = image.height;
  // A summed-area table with one extra row and column of zeros, so that the first pixels need no
  // special case: a 1000x700 screenshot gets 1001x701 entries. Entry (x, y) is the number of
  // matching pixels above and to the left of that point.
  std::vector<int> sum(static_cast<std::size_t>((w + 1) * (h + 1)), 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::size_t i = 3 * static_cast<std::size_t>(y * w + x);
      const bool in = like(image.rgb[i], image.rgb[i + 1], image.rgb[i + 2]);
      // This pixel, plus the count above, plus the count to the left, less the corner that both of
      // those contain.
      sum[static_cast<std::size_t>((y + 1) * (w + 1) + x + 1)] =
          in + sum[static_cast<std::size_t>(y * (w + 1) + x + 1)] +
          sum[static_cast<std::size_t>((y + 1) * (w + 1) + x)] - sum[static_cast<std::size_t>(y * (w + 1) + x)];
    }
  auto at = [&](int x, int y) { return sum[static_cast<std::size_t>(y * (w + 1) + x)]; };
  std::vector<std::pair<int, int>> found;
  // Looking at every fourth position is enough for an even area of 43x43 pixels or more, since
  // some multiple of 4 then leaves 40 pixels inside it; a smaller one can fall between the steps.
  for (int y = 0; y + kSide <= h; y += 4)
    for (int x = 0; x + kSide <= w; x += 4) {
      // Four lookups give the count inside the square, whatever its size. It must be all 1600
      // pixels: one that does not match rules the square out.
      if (at(x + kSide, y + kSide) - at(x, y + kSide) - at(x + kSide, y) + at(x, y) != kSide * kSide) continue;
      bool near = false;
      // Near means less than 200 pixels off in both directions, so one large area counts once, by
      // its first hit, while two thumbnails 250 pixels apart in the same row count as two.
      for (const auto& [fx, fy] : found) near = near || (std::abs(fx - x) < 200 && std::abs(fy - y) < 200);
      if (!near) found.emplace_back(x, y);
    }
  return found;
}

bool Light(int r, int g, int b) { return r >= 190 && g >= 190 && b >= 190; }

class MonitorGallery : public ::testing::Test {
 protected:
  // The gallery of `audio` in the browser, 1000x700.
  std::optional<RgbImage> Screenshot(const Audio& audio) {
    // The relative names below and dir.path(), where the monitor runs, must mean the same folder,
    // or the monitor would not find in.wav.
    const std::string browser = FindBrowser();
    if (browser.empty()) return std::nullopt;
    WriteWav("in.wav", audio);
    const MonitorRun run = RunMonitorBinary(dir.path(), {"--quiet", "--out", "gallery", "in.wav"});
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and so does not
    // compile in a function that returns one.
    EXPECT_EQ(run.status, 0) << run.err;
    const auto page = std::filesystem::absolute("gallery/index.html");
    EXPECT_TRUE(std::filesystem::exists(page));
    return Render(browser, page);
  }
  std::optional<RgbImage> Render(const std::string& browser, const std::filesystem::path& page);
  TempDir dir;
};

TEST_F(MonitorGallery, BrowserShowsTheThumbnails) {
  QUAVEL_NEED_TOOL(!FindBrowser().empty(), "chromium is not installed");
  Audio audio = Gap(0.5);
  Append(audio, HalfDarkPicture(SstvTestMode::RobotBw36));
  Append(audio, Gap(1.0, 0.05, 11));
  Append(audio, HalfDarkPicture(SstvTestMode::RobotBw8));
  const auto image = Screenshot(audio);
  ASSERT_TRUE(image);
  // Two pictures, two thumbnails with their light halves.
  EXPECT_EQ(Squares(*image, Light).size(), 2u);
}

TEST_F(MonitorGallery, BrowserShowsAColourPicturesThumbnailInColour) {
  QUAVEL_NEED_TOOL(!FindBrowser().empty(), "chromium is not installed");
  const colour::ColourMode& mode = *colour::ColourModeOfVis(4);  // Robot 24
  Audio audio = Gap(0.5);
  Append(audio, ColourTransmission(mode, HalvesPicture(mode, {230, 40, 30}, {30, 60, 220}), "XX9TST"));
  Append(audio, Gap(1.0, 0.05, 12));
  Append(audio, HalfDarkPicture(SstvTestMode::RobotBw8));
  const auto image = Screenshot(audio);
  ASSERT_TRUE(image);
  // The limits leave room around the colours sent: red goes out as 230, 40, 30 and may lose 60 of
  // its red or gain 50 of its green before it stops counting.
  const auto red = [](int r, int g, int b) { return r >= 170 && g <= 90 && b <= 90; };
  const auto blue = [](int r, int g, int b) { return b >= 170 && r <= 90 && g <= 110; };
  EXPECT_EQ(Squares(*image, red).size(), 1u);
  EXPECT_EQ(Squares(*image, blue).size(), 1u);
  // Neither coloured half is taken for light, as red has too little green and blue too little red,
  // so the one square found belongs to the grey picture.
  EXPECT_EQ(Squares(*image, Light).size(), 1u) << "the grey picture's light half";
}

std::optional<RgbImage> MonitorGallery::Render(const std::string& browser, const std::filesystem::path& page) {
  std::filesystem::create_directory("profile");
  const std::string shot = (dir.path() / "shot.png").string();
  // A browser that hangs is ended after 120 seconds; timeout then returns a status other than 0,
  // which fails the check on the command below.
  std::string command = "timeout 120 " + Quoted(browser) + " --headless --disable-gpu";
  // Chromium refuses to start as root while its sandbox is on, which is the usual case in a
  // container.
  if (geteuid() == 0) command += " --no-sandbox";
  command +=
      " --disable-background-networking --no-first-run --user-data-dir=" + Quoted((dir.path() / "profile").string()) +
      " --window-size=1000,700 --screenshot=" + Quoted(shot) + " " + Quoted("file://" + page.string()) +
      " > browser.log 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << Slurp("browser.log");
  std::string error;
  // An image that could not be read is still returned, as an empty optional; the tests stop on it
  // with ASSERT_TRUE before they look at its pixels.
  auto image = ReadPng(shot, &error);
  EXPECT_TRUE(image) << error;
  return image;
}

}  // namespace
}  // namespace quavel::test
