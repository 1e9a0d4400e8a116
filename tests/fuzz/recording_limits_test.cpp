// Recordings whose headers the audio front must refuse with one line: a
// fuzzer found that a WAV header claiming a sample rate of 1.4 GHz made every
// converter reading take seconds (the discriminator's filters grow with the
// rate), so such rates are refused as rates below 6000 Hz are.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/device/audio_backends.h"
#include "tests/support/test_rig.h"

namespace quavel {
namespace {

// Writes a short 16-bit WAV with the given header rate through libsndfile.
void WriteWav(const std::string& path, int rateHz) {
  SF_INFO info{};
  info.samplerate = rateHz;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
  const std::vector<short> samples(64, 1000);
  sf_write_short(file, samples.data(), static_cast<sf_count_t>(samples.size()));
  sf_close(file);
}

struct RateCase {
  int rateHz;
  bool accepted;
};

class RecordingRates : public ::testing::TestWithParam<RateCase> {};

TEST_P(RecordingRates, OnlyRatesOfRealAudioAreOpened) {
  test::TempDir dir;
  WriteWav("r.wav", GetParam().rateHz);
  if (GetParam().accepted) {
    EXPECT_NO_THROW(OpenRecording("r.wav"));
    return;
  }
  try {
    OpenRecording("r.wav");
    ADD_FAILURE() << "a rate of " << GetParam().rateHz << " Hz was opened";
  } catch (const AudioError& error) {
    const std::string line = error.what();
    EXPECT_NE(line.find("r.wav"), std::string::npos) << line;
    EXPECT_NE(line.find(std::to_string(GetParam().rateHz)), std::string::npos) << line;
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, RecordingRates,
                         ::testing::Values(RateCase{5999, false}, RateCase{6000, true}, RateCase{48000, true},
                                           RateCase{384000, true}, RateCase{384001, false},
                                           RateCase{1476406033, false}));

}  // namespace
}  // namespace quavel
