// Replays every fuzz target's seed corpus (tests/fuzz/corpus/<target>/)
// through the same entries the fuzzers run, in the normal build: each input
// a fuzzer once broke the program with stays here as a regression test.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "tests/fuzz/fuzz_entries.h"

namespace quavel::fuzz {
namespace {

class CorpusReplay : public ::testing::TestWithParam<Entry> {};

TEST_P(CorpusReplay, EverySeedKeepsTheFormatsRules) {
  const std::filesystem::path folder = std::filesystem::path(QUAVEL_FUZZ_CORPUS_DIR) / GetParam().name;
  ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
  int seeds = 0;
  for (const auto& file : std::filesystem::directory_iterator(folder)) {
    std::ifstream in(file.path(), std::ios::binary);
    const std::vector<std::uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
    const Finding finding = GetParam().run(bytes);
    EXPECT_FALSE(finding.has_value()) << file.path().filename() << ": " << *finding;
    ++seeds;
  }
  EXPECT_GT(seeds, 0) << "an empty corpus";
}

INSTANTIATE_TEST_SUITE_P(Targets, CorpusReplay, ::testing::ValuesIn(Entries()),
                         [](const ::testing::TestParamInfo<Entry>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quavel::fuzz
