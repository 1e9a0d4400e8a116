// A picture imported for SSTV goes on the air whole: imported with
// quavel-pic, sent by the program in each SSTV mode into a recording and
// received back by the program, its left edge stands at frame column 64 and
// its right edge at 295 in both modes (the columns both send), measured
// against a frame lit in every column sent the same way.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/png_file.h"
#include "tests/support/run_binary.h"
#include "tests/support/temp_dir.h"

namespace quavel::test {
namespace {

namespace fs = std::filesystem;

// The .stv file quavel-pic makes of a white PNG of `width` x 200.
std::string ImportedWhite(int width) {
  const TempDir folder(TempDir::Enter::No, "import");
  const fs::path& dir = folder.path();
  RgbImage white;
  white.width = width;
  white.height = 200;
  white.rgb.assign(static_cast<std::size_t>(width) * 200 * 3, 255);
  EXPECT_TRUE(WritePng((dir / "white.png").string(), white));
  const std::string command = "cd '" + dir.string() + "' && XDG_CONFIG_HOME=" + kNoSettingsFolder + " " +
                              QUAVEL_PIC_BINARY + " import --sstv white.png w";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return Slurp(dir / "w.stv");
}

struct Lit {
  int first = -1, last = -1;
};

// Sends `stv` with transmit choice `send`, receives the recording with
// receive choice `receive`; the lit columns of the received picture's middle row.
Lit OnTheAir(const std::string& stv, char send, char receive) {
  BinaryRun tx;
  tx.environment = {{"QUAVEL_DISPLAY", "headless"}, {"QUAVEL_RX", "silence"}, {"QUAVEL_TX", "air.wav"}};
  tx.files["w.stv"] = stv;
  tx.keyScript = std::string("2 L \"w\" <Enter> T ") + send + " Q Q Q";
  const auto sent = RunQuavelBinary(tx);
  EXPECT_EQ(sent.status, 0) << sent.stderrText;
  const auto air = sent.File("air.wav");
  if (!air) return {};
  BinaryRun rx;
  rx.environment = {{"QUAVEL_DISPLAY", "headless"}, {"QUAVEL_RX", "air.wav"}, {"QUAVEL_TX", "none"}};
  rx.files["air.wav"] = *air;
  rx.keyScript = std::string("2 ") + receive + " S \"back\" <Enter> Q Q";
  const auto received = RunQuavelBinary(rx);
  EXPECT_EQ(received.status, 0) << received.stderrText;
  const auto back = received.File("back.stv");
  if (!back || back->size() < 7 + 64000) return {};
  Lit lit;
  for (int x = 0; x < 320; ++x) {
    if (static_cast<unsigned char>((*back)[7 + 320 * 100 + x]) > 30) {
      if (lit.first < 0) lit.first = x;
      lit.last = x;
    }
  }
  return lit;
}

TEST(ImportOnTheAir, TheImportedPictureIsSentWholeInBothModes) {
  if (!fs::exists(QUAVEL_PIC_BINARY)) GTEST_SKIP() << "quavel-pic not built";
  const std::string whole = ImportedWhite(320);     // exactly 320x200: every column white
  const std::string imported = ImportedWhite(232);  // fills the default columns exactly
  ASSERT_FALSE(whole.empty());
  ASSERT_FALSE(imported.empty());
  const struct {
    const char* mode;
    char send, receive;
    int firstSent, lastSent;  // the frame columns the mode sends
  } modes[] = {{"8-second", '1', '1', 57, 295}, {"36-second", '2', '2', 64, 319}};
  for (const auto& m : modes) {
    SCOPED_TRACE(m.mode);
    // The receiver shows the first and last columns sent where the whole
    // white frame's edges land; the imported picture lies 64 - first
    // columns further right and last - 295 further left.
    const Lit frame = OnTheAir(whole, m.send, m.receive);
    const Lit picture = OnTheAir(imported, m.send, m.receive);
    ASSERT_GE(frame.first, 0) << "nothing received";
    ASSERT_GE(picture.first, 0) << "nothing received";
    // (Within a column: the converter's filter rounds an edge either way.)
    EXPECT_NEAR(picture.first - frame.first, 64 - m.firstSent, 1);
    EXPECT_NEAR(frame.last - picture.last, m.lastSent - 295, 1);
  }
}

}  // namespace
}  // namespace quavel::test
