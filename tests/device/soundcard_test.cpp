// The sound card back end through SDL's disk audio driver, which captures
// from a file of raw samples and plays into one: captured audio reads through
// the register protocol exactly as the same samples read from a recording,
// the tones played come out as they do in a WAV file, and a card that cannot
// be opened is refused with one line.
#include "platform/device/soundcard.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

#include "platform/device/audio_backends.h"
#include "platform/device/live_window.h"
#include "platform/wall_clock.h"
#include "tests/device/device_test_util.h"
#include "tests/support/sstv_signal.h"
#include "tests/support/tone_writer.h"

namespace quavel::test {
namespace {

// SDL's disk driver, set up for one test and taken down after it.
class DiskAudio {
 public:
  // `delayMs`: the driver's pause per block of 256 samples (23 ms of audio).
  DiskAudio(const std::string& input, const std::string& output, int delayMs) {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILEIN", input.c_str(), 1);
    setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", std::to_string(delayMs).c_str(), 1);
  }
  ~DiskAudio() {
    for (const char* name : {"SDL_AUDIODRIVER", "SDL_DISKAUDIOFILEIN", "SDL_DISKAUDIOFILE", "SDL_DISKAUDIODELAY"})
      unsetenv(name);
  }
  DiskAudio(const DiskAudio&) = delete;
  DiskAudio& operator=(const DiskAudio&) = delete;
};

std::vector<std::int16_t> ToPcm(const std::vector<float>& samples) {
  std::vector<std::int16_t> pcm;
  pcm.reserve(samples.size());
  for (float s : samples) pcm.push_back(static_cast<std::int16_t>(std::lround(s * 32767.0)));
  return pcm;
}

void WriteRaw(const std::string& path, const std::vector<std::int16_t>& pcm) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(pcm.data()), static_cast<std::streamsize>(pcm.size() * 2));
  ASSERT_TRUE(out.good());
}

std::vector<std::int16_t> ReadRaw(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::int16_t> pcm(bytes.size() / 2);
  std::memcpy(pcm.data(), bytes.data(), pcm.size() * 2);
  return pcm;
}

void WriteWav(const std::string& path, const std::vector<std::int16_t>& pcm) {
  SF_INFO info{};
  info.samplerate = kSoundCardRateHz;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(sf_write_short(file, pcm.data(), static_cast<sf_count_t>(pcm.size())), static_cast<sf_count_t>(pcm.size()));
  sf_close(file);
}

std::vector<std::int16_t> ReadWav(const std::string& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file) return {};
  std::vector<std::int16_t> pcm(static_cast<std::size_t>(info.frames));
  sf_read_short(file, pcm.data(), info.frames);
  sf_close(file);
  return pcm;
}

// A few seconds of SSTV-like audio: a VIS header and some picture lines.
std::vector<std::int16_t> TestAudio() {
  SstvSignalOptions options;
  options.lines = 12;
  const auto schedule = SstvSignal(
      SstvTestMode::RobotBw8, [](int, int dot, int line) { return (dot * 3 + line * 7) % 61; }, options);
  ToneWriterOptions audio;
  audio.sampleRate = kSoundCardRateHz;
  audio.snrDb = 25;
  return ToPcm(SynthesiseTones(schedule, audio));
}

// The converter values of `periods` clocked samples, the engine's way.
std::vector<std::uint8_t> ClockedValues(InterfaceDevice& device, int periods) {
  std::vector<std::uint8_t> values;
  for (int i = 0; i < periods; ++i) values.push_back(ClockedSample(device));
  return values;
}

TEST(SoundCard, CapturedAudioReadsAsTheSameSamplesFromARecording) {
  const ScratchDir dir;
  const auto pcm = TestAudio();
  WriteRaw(dir.File("in.raw"), pcm);
  WriteWav(dir.File("in.wav"), pcm);
  const int periods = static_cast<int>(pcm.size() * 1'000'000 / kSoundCardRateHz / 512) - 40;

  InterfaceDevice fromFile(OpenRecording(dir.File("in.wav")), MakeNoOutput());
  const auto expected = ClockedValues(fromFile, periods);

  const DiskAudio disk(dir.File("in.raw"), dir.File("out.raw"), 10);
  SoundCardEnds card = OpenSoundCard(SoundCardRequest{true, false, "", ""});
  ASSERT_TRUE(card.input && card.stream);
  EXPECT_FALSE(card.output);
  SteadyWallClock wall;
  LiveWindow window(*card.stream, wall);
  InterfaceDevice live(std::move(card.input), MakeNoOutput());
  live.SetPacer(&window);
  const auto got = ClockedValues(live, periods);
  // Never ahead of the audio: every reading had its samples.
  EXPECT_LE(live.Now(), *card.stream->CaptureLimit());
  EXPECT_FALSE(window.Stopped());

  ASSERT_EQ(got.size(), expected.size());
  int differ = 0;
  for (std::size_t i = 0; i < got.size(); ++i) differ += got[i] != expected[i];
  EXPECT_EQ(differ, 0) << "of " << got.size() << " clocked samples";
  EXPECT_FALSE(live.InputEnded());
}

TEST(SoundCard, CaptureNeverEndsBySilence) {
  const ScratchDir dir;
  std::vector<std::int16_t> pcm(kSoundCardRateHz / 2);
  for (std::size_t i = 0; i < pcm.size(); ++i)
    pcm[i] = static_cast<std::int16_t>(8000 * std::sin(2 * std::numbers::pi * 1500.0 * i / kSoundCardRateHz));
  WriteRaw(dir.File("in.raw"), pcm);
  const DiskAudio disk(dir.File("in.raw"), dir.File("out.raw"), 10);
  SoundCardEnds card = OpenSoundCard(SoundCardRequest{true, false, "", ""});
  SteadyWallClock wall;
  LiveWindow window(*card.stream, wall);
  InterfaceDevice live(std::move(card.input), MakeNoOutput());
  live.SetPacer(&window);
  // Half a second of tone, then the file has run out: digital silence, as
  // from a squelched radio or a muted cable. The stream is still open.
  for (double seconds : {0.25, 1.2, 1.6, 3.0}) {
    SCOPED_TRACE(seconds);
    while (live.Now() < DeviceTime::Seconds(seconds)) {  // clock periods, held to the capture
      live.PollUntil(1, 0x08, 0x08);
      live.PollUntil(1, 0x08, 0x00);
    }
    ASSERT_LT(live.Now(), DeviceTime::Seconds(seconds + 0.01)) << "the device fell behind and jumped";
    EXPECT_FALSE(live.InputEnded());
  }
}

// The same tone writes, each at a clock edge, to the playback and to a WAV.
void SendTones(InterfaceDevice& device) {
  device.Write(0, 0xFF);
  const std::uint8_t codes[] = {48, 89, 149, 29, 64, 120, 255, 100, 48};
  for (int period = 0; period < 3000; ++period) {
    ASSERT_TRUE(device.PollUntil(1, 0x08, 0x08).has_value());
    if (period % 50 == 0) device.Write(0, codes[(period / 50) % std::size(codes)]);
    ASSERT_TRUE(device.PollUntil(1, 0x08, 0x00).has_value());
  }
  device.Write(0, 0xFF);
  device.Finish();
}

std::size_t FirstSound(const std::vector<std::int16_t>& pcm) {
  std::size_t i = 0;
  while (i < pcm.size() && pcm[i] == 0) ++i;
  return i;
}

TEST(SoundCard, PlaybackSoundsTheSameTonesWithTheSameTimingAsAWavFile) {
  const ScratchDir dir;
  {
    InterfaceDevice toFile(MakeSilence(), CreateWavOutput(dir.File("tones.wav")));
    SendTones(toFile);
  }
  const auto wav = ReadWav(dir.File("tones.wav"));

  WriteRaw(dir.File("in.raw"), {});
  {
    const DiskAudio disk(dir.File("in.raw"), dir.File("out.raw"), 10);
    SoundCardEnds card = OpenSoundCard(SoundCardRequest{false, true, "", ""});
    ASSERT_TRUE(card.output && card.stream);
    SteadyWallClock wall;
    LiveWindow window(*card.stream, wall);
    InterfaceDevice toCard(MakeSilence(), std::move(card.output));
    toCard.SetPacer(&window);
    SendTones(toCard);
    toCard.SetPacer(nullptr);
  }
  const auto played = ReadRaw(dir.File("out.raw"));

  // The played stream starts with the lead's silence; from the first sound
  // on it is the WAV's audio, sample for sample.
  const std::size_t a = FirstSound(wav), b = FirstSound(played);
  ASSERT_LT(a, wav.size());
  ASSERT_LT(b, played.size());
  const std::size_t sounding = wav.size() - a;
  ASSERT_GE(played.size() - b, sounding);
  int differ = 0;
  for (std::size_t i = 0; i < sounding; ++i) differ += std::abs(wav[a + i] - played[b + i]) > 1;
  EXPECT_EQ(differ, 0) << "of " << sounding << " samples";
  // After the last tone the playback is silent.
  for (std::size_t i = b + sounding; i < played.size(); ++i) ASSERT_EQ(played[i], 0) << "at " << i;
  // The tone started about kPlaybackLead after the stream did.
  EXPECT_LE(static_cast<double>(b) / kSoundCardRateHz, kPlaybackLead.Seconds() + 0.1);
}

TEST(SoundCard, ACardThatCannotOpenIsRefusedWithOneLine) {
  const ScratchDir dir;
  WriteRaw(dir.File("in.raw"), {0, 0});
  const struct {
    const char* input;  // the disk driver's capture file
    SoundCardRequest request;
    const char* mentions;
  } cases[] = {
      {"missing.raw", {true, false, "", ""}, "capture"},
      {"in.raw", {true, false, "Radio Line In", ""}, "\"Radio Line In\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mentions);
    const DiskAudio disk(dir.File(c.input), dir.File("out.raw"), 2);
    try {
      OpenSoundCard(c.request);
      ADD_FAILURE() << "opened";
    } catch (const AudioError& error) {
      const std::string line = error.what();
      EXPECT_NE(line.find(c.mentions), std::string::npos) << line;
      EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    }
  }
}

TEST(SoundCard, DeviceNamesAreSdlsNames) {
  const ScratchDir dir;
  WriteRaw(dir.File("in.raw"), {0});
  const DiskAudio disk(dir.File("in.raw"), dir.File("out.raw"), 2);
  const auto capture = SoundCardDeviceNames(true);
  const auto playback = SoundCardDeviceNames(false);
  ASSERT_EQ(capture.size(), 1u);
  ASSERT_EQ(playback.size(), 1u);
  EXPECT_EQ(SoundCardDriverName(), "disk");
  // A name from the list opens.
  SoundCardEnds card = OpenSoundCard(SoundCardRequest{true, true, capture[0], playback[0]});
  EXPECT_TRUE(card.input && card.output);
}

}  // namespace
}  // namespace quavel::test
