// The mode rows against what they stand for: each transmission's length
// against the program's own transmission through the simulated interface
// into a WAV, each transmission's percent in the window's title against that
// length, and the README's mode table against the rows.
#include "engine/mode_table.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "interface/registers.h"
#include "platform/device/audio_backends.h"
#include "platform/device/interface_device.h"
#include "platform/frontend/status_line.h"
#include "tests/support/test_rig.h"

namespace quavel::test {
namespace {

constexpr std::uint16_t kPort = 0x378;

// Holds pointers into kModes, so a row and the action chosen from it stay paired without copying
// either.
struct Transmission {
  const ModeRow* row;
  const ModeAction* action;
};

// Every transmission the rows name.
std::vector<Transmission> Transmissions() {
  std::vector<Transmission> all;
  // Both loops bind by reference because the addresses are kept. A by-value loop variable would
  // leave every stored pointer dangling.
  for (const ModeRow& row : kModes)
    for (const ModeAction& action : row.actions)
      if (IsAction(action) && action.kind == EngineActionKind::Transmission) all.push_back({&row, &action});
  return all;
}

// Frames of the WAV at `path`, and its rate.
std::pair<sf_count_t, int> WavFrames(const std::string& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  // A file that cannot be opened gives a rate of 0, which the caller asserts on before dividing by
  // it.
  if (!file) return {0, 0};
  sf_close(file);
  return {info.frames, info.samplerate};
}

TEST(ModeRows, EachTransmissionLastsAsLongAsItsRowSays) {
  const auto transmissions = Transmissions();
  // Without this lower bound an empty list would let the loop below pass without checking
  // anything.
  ASSERT_GE(transmissions.size(), 3u);  // the fax and both black-and-white modes
  for (const Transmission& t : transmissions) {
    SCOPED_TRACE(std::string(t.row->name));
    TempDir dir;
    Rig rig;
    for (std::size_t i = 0; i < rig.banks[kFrameBank].size(); ++i)
      rig.banks[kFrameBank][i] = static_cast<std::uint8_t>(i % 64);
    rig.keyboard.exhaustAfter = 0;
    // Declared outside the block because the device is destroyed at its end, while the times are
    // compared afterwards.
    DeviceTime began, ended;
    {
      InterfaceDevice device(MakeSilence(), CreateWavOutput("tx.wav"));
      rig.ports.Attach(kPort, device);
      PrepareToneGenerator(rig.ports, kPort);
      rig.banks[kParamBank][0] = ModeByte(t.action->engineMode);
      // The port goes in low byte first: 0x378 is stored as 0x78, then 0x03.
      rig.banks[kParamBank][1] = kPort & 0xFF;
      rig.banks[kParamBank][2] = kPort >> 8;
      // The clock is read after the tone generator is prepared and again before the silencing
      // write, so only the engine's own run is measured.
      began = device.Now();
      RunEngine(rig.program.engine);
      ended = device.Now();
      WriteTone(rig.ports, kPort, 0xFF);
      device.Finish();
      // Detached while the device still exists, since it goes out of scope at the closing brace.
      rig.ports.DetachAll();
    }
    const std::int64_t elapsedNs = (ended - began).Nanoseconds();
    std::printf("[ figures  ] %s: sent in %.6f s, the row says %.6f s\n", std::string(t.row->name).c_str(),
                elapsedNs * 1e-9, t.row->transmissionNs * 1e-9);
    // Off by at most one clock period in either direction.
    EXPECT_LE(std::abs(elapsedNs - t.row->transmissionNs), kClockPeriod.Nanoseconds());
    // The recording holds the whole transmission.
    const auto [frames, rate] = WavFrames("tx.wav");
    ASSERT_GT(rate, 0);
    // Compared with the end time rather than the elapsed time, because the recording also covers
    // what came before the engine started. The cast keeps the division from dropping the fraction
    // of a second.
    EXPECT_NEAR(static_cast<double>(frames) / rate, ended.Seconds(), 0.01);
  }
}

TEST(ModeRows, TheTitleCountsEachTransmissionOverItsRowsLength) {
  for (const Transmission& t : Transmissions()) {
    const std::string name(TitleName(*t.row));
    StatusFacts facts;
    facts.label = "W1AW";
    facts.engineMode = ModeByte(t.action->engineMode);
    const struct {
      std::int64_t elapsedNs;
      const char* percent;
    } cases[] = {{t.row->transmissionNs / 2, "50"}, {t.row->transmissionNs - 1'000'000, "99"}};
    // One millisecond before the end must still read 99, so the percentage has to be cut down and
    // not rounded: for a transmission of 100 s it is 99.999.
    for (const auto& c : cases) {
      facts.actionElapsed = DeviceTime(c.elapsedNs);
      EXPECT_EQ(WindowTitle(facts), "QUAVEL - W1AW - sending " + name + " " + c.percent + " %");
    }
  }
}

// ------------------------------------------------------------ the README

constexpr const char* kDash = "—";

// Writes nanoseconds as milliseconds without trailing zeros, using integers only so that no digit
// is lost to rounding. The remainder is padded to six digits first: 1'050'000 gives "1" and
// "50000", padded to "050000", trimmed to "05", hence "1.05". A whole value such as 2'000'000
// loses its entire fraction and the point. Expects ns to be zero or more.
std::string Milliseconds(std::int64_t ns) {
  std::string whole = std::to_string(ns / 1'000'000), fraction = std::to_string(ns % 1'000'000);
  fraction.insert(0, 6 - fraction.size(), '0');
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  return fraction.empty() ? whole : whole + "." + fraction;
}

// Rounds to three decimals, unlike Milliseconds: 1'234'567'890 gives "1.235".
std::string Seconds3(std::int64_t ns) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", static_cast<double>(ns) * 1e-9);
  return text;
}

// The keys of the row's actions of `kind`, "2, S"; a dash for none.
std::string Keys(const ModeRow& row, EngineActionKind kind) {
  std::string keys;
  for (const ModeAction& action : row.actions) {
    // An action with menu key 0 has no key to show and is skipped. The rest keep the order of
    // row.actions, so the README must list them in that order too.
    if (!IsAction(action) || action.kind != kind || action.menuKey == 0) continue;
    if (!keys.empty()) keys += ", ";
    keys += action.menuKey;
  }
  return keys.empty() ? kDash : keys;
}

std::string TableLine(const ModeRow& row) {
  // Both arguments are evaluated before the call, so the text for an unknown value is still built
  // and then dropped.
  const auto orDash = [](bool known, const std::string& text) { return known ? text : std::string(kDash); };
  return "| " + std::string(row.name) + " | " + std::string(row.shortName) + " | " +
         orDash(row.visCode != kNoVisCode, std::to_string(row.visCode)) + " | " +
         orDash(row.lines != 0, std::to_string(row.lines)) + " | " + orDash(row.lineNs != 0, Milliseconds(row.lineNs)) +
         " | " + orDash(row.transmissionNs != 0, Seconds3(row.transmissionNs)) + " | " +
         Keys(row, EngineActionKind::Reception) + " | " + Keys(row, EngineActionKind::Transmission) + " |";
}

TEST(ModeRows, TheReadmeListsExactlyTheRows) {
  std::ifstream readme(std::string(QUAVEL_SOURCE_DIR) + "/README.md");
  ASSERT_TRUE(readme) << "README.md not found";
  std::vector<std::string> table;
  bool inTable = false;
  for (std::string line; std::getline(readme, line);) {
    // Only the start of the heading is matched, which leaves room for more columns to the right.
    if (line.rfind("| mode | short name | VIS |", 0) == 0) {
      inTable = true;
      std::getline(readme, line);  // the rule under the heading
      continue;
    }
    // The first line that does not begin with a bar ends the table, so later tables in the README
    // are not read.
    if (inTable && line.rfind("|", 0) != 0) break;
    if (!inTable) continue;
    // The engine's columns; the colour columns after them are the colour
    // rows' (tests/colour/colour_readme_test.cpp).
    std::size_t cut = 0;
    // Nine bars enclose the eight cells that TableLine writes. Each search starts one past the
    // previous bar; a line with fewer bars ends at npos and is kept whole, so it shows up in the
    // comparison.
    for (int bar = 0; bar < 9 && cut != std::string::npos; ++bar) cut = line.find('|', bar == 0 ? 0 : cut + 1);
    table.push_back(cut == std::string::npos ? line : line.substr(0, cut + 1));
  }
  std::vector<std::string> rows;
  for (const ModeRow& row : kModes) rows.push_back(TableLine(row));
  // Compares text and order exactly: a missing, extra or moved row fails, and so does a cell
  // padded with additional spaces.
  EXPECT_EQ(table, rows);
}

}  // namespace
}  // namespace quavel::test
