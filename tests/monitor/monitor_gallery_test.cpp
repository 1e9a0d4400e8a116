// The gallery page in a real browser: rendered headless from the file system,
// its screenshot must show the thumbnails of the pictures received.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/png_file.h"
#include "tests/monitor/monitor_fixtures.h"
#include "tests/support/needed_tool.h"
#include "tests/support/test_rig.h"

namespace quavel::test {
namespace {

std::string FindBrowser() {
  for (const char* path : {"/usr/bin/chromium", "/usr/bin/chromium-browser"})
    if (std::filesystem::exists(path)) return path;
  return {};
}

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// Positions (top-left) of 40x40 squares of light pixels, at least 200 pixels
// apart: the light halves of the thumbnails (text and frames are never that
// large).
std::vector<std::pair<int, int>> LightSquares(const RgbImage& image) {
  constexpr int kSide = 40;
  const int w = image.width, h = image.height;
  std::vector<int> sum(static_cast<std::size_t>((w + 1) * (h + 1)), 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::size_t i = 3 * static_cast<std::size_t>(y * w + x);
      const bool light = image.rgb[i] >= 190 && image.rgb[i + 1] >= 190 && image.rgb[i + 2] >= 190;
      sum[static_cast<std::size_t>((y + 1) * (w + 1) + x + 1)] =
          light + sum[static_cast<std::size_t>(y * (w + 1) + x + 1)] +
          sum[static_cast<std::size_t>((y + 1) * (w + 1) + x)] - sum[static_cast<std::size_t>(y * (w + 1) + x)];
    }
  auto at = [&](int x, int y) { return sum[static_cast<std::size_t>(y * (w + 1) + x)]; };
  std::vector<std::pair<int, int>> found;
  for (int y = 0; y + kSide <= h; y += 4)
    for (int x = 0; x + kSide <= w; x += 4) {
      if (at(x + kSide, y + kSide) - at(x, y + kSide) - at(x + kSide, y) + at(x, y) != kSide * kSide) continue;
      bool near = false;
      for (const auto& [fx, fy] : found) near = near || (std::abs(fx - x) < 200 && std::abs(fy - y) < 200);
      if (!near) found.emplace_back(x, y);
    }
  return found;
}

class MonitorGallery : public ::testing::Test {
 protected:
  TempDir dir;
};

TEST_F(MonitorGallery, BrowserShowsTheThumbnails) {
  const std::string browser = FindBrowser();
  QUAVEL_NEED_TOOL(!browser.empty(), "chromium is not installed");
  Audio audio = Gap(0.5);
  Append(audio, HalfDarkPicture(SstvTestMode::RobotColour36));
  Append(audio, Gap(1.0, 0.05, 11));
  Append(audio, HalfDarkPicture(SstvTestMode::RobotBw8));
  WriteWav("two.wav", audio);
  const MonitorRun run = RunMonitorBinary(dir.path(), {"--quiet", "--out", "gallery", "two.wav"});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto page = std::filesystem::absolute("gallery/index.html");
  ASSERT_TRUE(std::filesystem::exists(page));

  std::filesystem::create_directory("profile");
  const std::string shot = (dir.path() / "shot.png").string();
  std::string command = "timeout 120 " + Quoted(browser) + " --headless --disable-gpu";
  if (geteuid() == 0) command += " --no-sandbox";
  command +=
      " --disable-background-networking --no-first-run --user-data-dir=" + Quoted((dir.path() / "profile").string()) +
      " --window-size=1000,700 --screenshot=" + Quoted(shot) + " " + Quoted("file://" + page.string()) +
      " > browser.log 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << Slurp("browser.log");
  std::string error;
  const auto image = ReadPng(shot, &error);
  ASSERT_TRUE(image) << error;
  // Two pictures, two thumbnails with their light halves.
  EXPECT_EQ(LightSquares(*image).size(), 2u);
}

}  // namespace
}  // namespace quavel::test
