// "quavel-pic send" as its command line reads: the modes it names, the
// requests it refuses before anything is keyed or written.
#include <gtest/gtest.h>

#include "app/pic/pic_options.h"
#include "app/pic/send_modes.h"
#include "colour/grey_modes.h"

namespace quavel::pic {
namespace {

// Puts the subcommand word in front, so each test lists only what follows "send". The words are
// taken by value because the insert changes them. The result holds a PicCommand when the request
// is accepted and the refusal text when it is not.
std::variant<PicCommand, std::string> Parse(std::vector<std::string> words) {
  words.insert(words.begin(), "send");
  return ParsePicCommand(words);
}

TEST(SendModes, EveryColourModeAndTheThreeBlackAndWhiteOnesAreNamedByTheModeRows) {
  const std::vector<SendableMode> modes = SendableModes();
  // Ties the count to both mode tables, so a row added to either one must also become sendable.
  EXPECT_EQ(modes.size(), colour::kColourModes.size() + colour::kGreyModes.size());
  const struct {
    const char* word;
    // 0 cannot mean "not found" here, because robot12 has the code 0.
    int vis;  // -1: no mode send knows
  } cases[] = {
      {"martin1", 44},        {"Martin 1", 44},    {"MARTIN-1", 44},   {"pd290", 94},
      {"PD 290", 94},         {"scottie-dx", 76},  {"Scottie DX", 76}, {"robot-bw8", 2},
      {"Robot B/W 24", 10},   {"robot_bw_36", 14}, {"robot12", 0},     {"sc2-180", 55},
      {"Wraase SC2-180", 55}, {"p7", 115},         {"robot-bw12", -1}, {"fax480", -1},
      {"avt94", -1},          {"martin3", -1},     {"", -1},           {"44", -1},
  };
  // Case, spaces, hyphens, underscores and the slash of "B/W" do not matter in a name. A code is
  // no name: "44" finds nothing, though martin1 has that code.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    const auto mode = FindSendableMode(c.word);
    EXPECT_EQ(mode ? mode->mode->visCode : -1, c.vis);
  }
}

// The time counts the 0.91 s header as well as the picture: robot36 sends 240 lines of 150 ms,
// 36.0 s, and so is listed as 0:36.9.
TEST(SendModes, TheListGivesEachModesSizeAndTheTimeOfItsHeaderAndLines) {
  const std::string list = SendableModeList();
  const struct {
    const char* line;
  } lines[] = {
      {"martin1     Martin 1           44  320x256   1:55.2\n"},
      {"pd290       PD 290             94  800x616   4:49.6\n"},
      {"robot-bw8   Robot B/W 8         2  160x120   0:08.9\n"},
      {"robot36     Robot 36            8  320x240   0:36.9\n"},
      {"scottie-dx  Scottie DX         76  320x256   4:29.8\n"},
  };
  for (const auto& l : lines) EXPECT_NE(list.find(l.line), std::string::npos) << l.line;
  // One line for each mode and one more. The cast keeps both sides of the comparison signed.
  EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), static_cast<long>(SendableModes().size()) + 1);
}

// "N0CALL~" has only 7 characters, so its tilde is what gets it refused, while "AB1CDEFGHIJ" is
// refused for its length, 11. "N0C^" passes as a callsign and fails only because --cw has to key
// it.
TEST(SendOptions, BadRequestsAreOneLineNamingWhatIsWrong) {
  const struct {
    std::vector<std::string> words;
    std::string line;  // the start of the refusal
  } cases[] = {
      {{"martin9", "p.png"}, "\"martin9\" is not a mode send knows (quavel-pic send --list shows them)"},
      {{"martin1"}, "send needs MODE and PICTURE"},
      {{"--list", "martin1"}, "send --list takes no mode or picture"},
      {{"martin1", "p.png", "--callsign", "N0CALL~"}, "--callsign: \"N0CALL~\" is not 1 to 10 characters"},
      {{"martin1", "p.png", "--callsign", "AB1CDEFGHIJ"}, "--callsign: \"AB1CDEFGHIJ\" is not 1 to 10 characters"},
      {{"martin1", "p.png", "--cw"}, "--cw needs --callsign"},
      {{"martin1", "p.png", "--callsign", "N0C^", "--cw"}, "--cw: \"N0C^\" has a character Morse code has no sign for"},
      {{"martin1", "p.png", "--out", "x.mp3"}, "--out: \"x.mp3\" is neither a .wav nor a .flac file"},
      {{"martin1", "p.png", "--rate", "11025"}, "--rate requires --out"},
      {{"martin1", "p.png", "--out", "x.wav", "--rate", "4000"}, "--rate: Value 4000 not in range"},
      {{"martin1", "p.png", "--fit", "zoom"}, "--fit: Check zoom value in"},
      {{"martin1", "p.png", "--callsign", "N0C", "--cw", "--cw-wpm", "99"}, "--cw-wpm: Value 99 not in range"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const auto parsed = Parse(c.words);
    // Must stop the test here: std::get below throws if the request was accepted.
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed));
    const std::string& line = std::get<std::string>(parsed);
    EXPECT_TRUE(line.starts_with(c.line)) << line;
    EXPECT_EQ(line.find('\n'), std::string::npos);
  }
}

TEST(SendOptions, AGoodRequestIsReadWhole) {
  // No p.jpg is created here, so reading the request must not depend on the picture being there.
  const auto parsed = Parse({"PD 120", "p.jpg",      "--fit",  "crop",  "--text",   "CQ DE N0CALL", "--text",
                             "UR 59",  "--callsign", "n0call", "--cw",  "--cw-wpm", "25",           "--vox",
                             "--out",  "a.FLAC",     "--rate", "48000", "--range",  "studio",       "--json"});
  // The refusal is fetched only when the assertion fails, which is when the variant holds the
  // string.
  ASSERT_TRUE(std::holds_alternative<PicCommand>(parsed)) << std::get<std::string>(parsed);
  const SendRequest& r = std::get<PicCommand>(parsed).send;
  EXPECT_EQ(std::get<PicCommand>(parsed).action, PicAction::Send);
  // The mode stays as typed, as do the lower-case callsign and the upper-case file ending below.
  EXPECT_EQ(r.mode, "PD 120");
  EXPECT_EQ(r.picture, "p.jpg");
  EXPECT_EQ(r.fit, PictureFit::Crop);
  // A repeated --text adds a line in the order given and does not replace the one before.
  EXPECT_EQ(r.text, (std::vector<std::string>{"CQ DE N0CALL", "UR 59"}));
  EXPECT_EQ(r.callsign, "n0call");
  EXPECT_TRUE(r.cw);
  EXPECT_EQ(r.cwWpm, 25);
  EXPECT_TRUE(r.vox);
  EXPECT_EQ(r.out, "a.FLAC");
  EXPECT_EQ(r.rate, 48000);
  EXPECT_EQ(r.range, colour::ColourRange::Studio);
  EXPECT_TRUE(r.json);
  // The shortest accepted request, to show the defaults.
  const auto plain = Parse({"martin1", "p.png"});
  ASSERT_TRUE(std::holds_alternative<PicCommand>(plain));
  const SendRequest& d = std::get<PicCommand>(plain).send;
  EXPECT_EQ(d.fit, PictureFit::Pad);
  EXPECT_EQ(d.cwWpm, 20);
  // Left empty, not filled with a default, so a rate that was not asked for can be told from one
  // that was.
  EXPECT_FALSE(d.rate.has_value());
  EXPECT_EQ(d.range, colour::ColourRange::Full);
}

}  // namespace
}  // namespace quavel::pic
