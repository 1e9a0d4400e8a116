// The built program on live audio without a sound card, through SDL's disk
// audio driver (capture read from a file of raw samples, playback written to
// one): a recording fed as the captured audio is received as the same
// picture as from QUAVEL_RX=file; a transmission to the playback has the same
// tones with the same timing as one to a WAV file; a sound card that cannot
// be opened falls back or leaves no interface, with one line either way.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/run_binary.h"
#include "tests/support/sstv_signal.h"
#include "tests/support/tone_writer.h"

namespace quavel::test {
namespace {

constexpr int kRateHz = 11025;  // the sound card's rate

std::string Bytes(const std::vector<std::int16_t>& pcm) {
  return std::string(reinterpret_cast<const char*>(pcm.data()), pcm.size() * 2);
}

std::vector<std::int16_t> Pcm(const std::string& bytes) {
  std::vector<std::int16_t> pcm(bytes.size() / 2);
  std::memcpy(pcm.data(), bytes.data(), pcm.size() * 2);
  return pcm;
}

// The same samples as a 16-bit WAV file's bytes.
std::string WavBytes(const std::vector<std::int16_t>& pcm) { return WavFileBytes(pcm, kRateHz); }

std::vector<std::int16_t> WavSamples(const std::string& bytes) {
  const auto path = std::filesystem::temp_directory_path() / ("quavel-live-r" + std::to_string(getpid()) + ".wav");
  {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
  }
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  std::vector<std::int16_t> pcm;
  if (file) {
    pcm.resize(static_cast<std::size_t>(info.frames));
    sf_read_short(file, pcm.data(), info.frames);
    sf_close(file);
  }
  std::filesystem::remove(path);
  return pcm;
}

// A Robot 8-second picture with its header and a short black tail, as the
// sound card captures it.
std::vector<std::int16_t> RobotPicture() {
  auto schedule = SstvSignal(SstvTestMode::RobotBw8, [](int, int dot, int line) {
    return 30 + 28 * std::sin(dot / 20.0) * std::cos(line / 15.0);
  });
  schedule.push_back({LevelHz(0), 0.5});
  ToneWriterOptions options;
  options.sampleRate = kRateHz;
  options.snrDb = 30;
  const std::vector<float> samples = SynthesiseTones(schedule, options);
  std::vector<std::int16_t> pcm;
  for (float s : samples) pcm.push_back(static_cast<std::int16_t>(std::lround(s * 32767.0)));
  return pcm;
}

// The disk driver's variables; `delayMs` per block of 256 samples (23 ms of
// audio) runs the stream faster than real time.
std::map<std::string, std::string> DiskAudio(int delayMs) {
  return {{"SDL_AUDIODRIVER", "disk"},
          {"SDL_DISKAUDIOFILEIN", "in.raw"},
          {"SDL_DISKAUDIOFILE", "out.raw"},
          {"SDL_DISKAUDIODELAY", std::to_string(delayMs)},
          {"QUAVEL_DISPLAY", "headless"}};
}

TEST(LiveSoundCard, ACapturedRecordingIsReceivedAsTheSamePictureAsFromTheFile) {
  const auto pcm = RobotPicture();
  const std::string keys = "2 1 S \"pic\" <Enter> Q Q";

  BinaryRun fromFile;
  fromFile.environment = {{"QUAVEL_DISPLAY", "headless"}, {"QUAVEL_RX", "rec.wav"}, {"QUAVEL_TX", "none"}};
  fromFile.files["rec.wav"] = WavBytes(pcm);
  fromFile.keyScript = keys;
  const auto file = RunQuavelBinary(fromFile);
  ASSERT_EQ(file.status, 0) << file.stderrText;

  BinaryRun live;
  live.environment = DiskAudio(5);
  live.environment["QUAVEL_RX"] = "soundcard";
  live.environment["QUAVEL_TX"] = "none";
  live.files["in.raw"] = Bytes(pcm);
  live.keyScript = keys;
  const auto card = RunQuavelBinary(live);
  ASSERT_EQ(card.status, 0) << card.stderrText;
  EXPECT_EQ(card.stderrText, "");

  const auto a = file.File("pic.stv"), b = card.File("pic.stv");
  ASSERT_TRUE(a.has_value());
  ASSERT_TRUE(b.has_value());
  ASSERT_EQ(a->size(), b->size());
  // The picture is there (not a blank frame), and it is the same.
  int lit = 0;
  for (char c : *a) lit += static_cast<unsigned char>(c) > 20;
  EXPECT_GT(lit, 10'000);
  EXPECT_TRUE(*a == *b) << "the live reception differs from the file's";
}

// First and last non-zero sample.
std::pair<std::size_t, std::size_t> Sounding(const std::vector<std::int16_t>& pcm) {
  std::size_t first = 0, last = pcm.size();
  while (first < pcm.size() && pcm[first] == 0) ++first;
  while (last > first && pcm[last - 1] == 0) --last;
  return {first, last};
}

// Zero crossings in each 10 ms window: the tone's frequency, independent of
// how the samples were made.
std::vector<int> CrossingsPerWindow(const std::vector<std::int16_t>& pcm, std::size_t from, std::size_t to) {
  std::vector<int> counts;
  const std::size_t window = kRateHz / 100;
  for (std::size_t start = from; start + window <= to; start += window) {
    int n = 0;
    for (std::size_t i = start + 1; i < start + window; ++i) n += (pcm[i - 1] < 0) != (pcm[i] < 0);
    counts.push_back(n);
  }
  return counts;
}

TEST(LiveSoundCard, ATransmissionToThePlaybackHasTheWavFilesTonesAndTiming) {
  // Receive nothing (silence ends at once), then send the 8-second picture.
  const std::string keys = "2 1 T 1 Q Q Q";
  BinaryRun toFile;
  toFile.environment = {{"QUAVEL_DISPLAY", "headless"}, {"QUAVEL_RX", "silence"}, {"QUAVEL_TX", "tx.wav"}};
  toFile.keyScript = keys;
  toFile.arguments = {"W1AW"};
  const auto file = RunQuavelBinary(toFile);
  ASSERT_EQ(file.status, 0) << file.stderrText;

  BinaryRun toCard;
  toCard.environment = DiskAudio(4);
  toCard.environment["QUAVEL_RX"] = "silence";
  toCard.environment["QUAVEL_TX"] = "soundcard";
  toCard.keyScript = keys;
  toCard.arguments = {"W1AW"};
  const auto card = RunQuavelBinary(toCard);
  ASSERT_EQ(card.status, 0) << card.stderrText;
  // The reception of silence was ended by the automatic q, and says so.
  EXPECT_EQ(card.stderrText, "quavel: the received audio has ended; an automatic q ended the reception\n");

  const auto wavBytes = file.File("tx.wav");
  const auto played = card.File("out.raw");
  ASSERT_TRUE(wavBytes && played);
  const auto wav = WavSamples(*wavBytes);
  const auto out = Pcm(*played);
  const auto [wa, wb] = Sounding(wav);
  const auto [pa, pb] = Sounding(out);
  // An 8-second transmission with its header: about 9.4 s of tones.
  const double seconds = static_cast<double>(wb - wa) / kRateHz;
  EXPECT_GT(seconds, 8.5);
  EXPECT_LT(seconds, 10.5);
  // The same length of sound, to the sample.
  EXPECT_EQ(pb - pa, wb - wa);
  // The same tones in each 10 ms of it.
  const auto wavTones = CrossingsPerWindow(wav, wa, wb);
  const auto cardTones = CrossingsPerWindow(out, pa, pb);
  ASSERT_EQ(wavTones.size(), cardTones.size());
  int differ = 0;
  for (std::size_t i = 0; i < wavTones.size(); ++i) differ += std::abs(wavTones[i] - cardTones[i]) > 1;
  EXPECT_EQ(differ, 0) << "of " << wavTones.size() << " windows";
  // The tones started the playback's lead after the first sample played.
  EXPECT_LT(static_cast<double>(pa) / kRateHz, 0.5);
}

TEST(LiveSoundCard, ACardThatDoesNotOpenFallsBackOrLeavesNoInterface) {
  const struct {
    std::map<std::string, std::string> environment;
    bool interfaceAnswers;
    const char* mentions;
  } cases[] = {
      // Left to their defaults: silence and nothing, the interface answers.
      {{}, true, "received audio is silence, transmitted audio goes nowhere"},
      {{{"QUAVEL_TX", "none"}}, true, "received audio is silence"},
      // Asked for by name: nothing answers at any port.
      {{{"QUAVEL_RX", "soundcard"}}, false, "no interface answers"},
      // Devices named that exist but do not open.
      {{{"QUAVEL_RX", "rec.wav"}, {"QUAVEL_TX", "soundcard"}, {"QUAVEL_AUDIO_OUT", "System audio output device"}},
       false,
       "\"System audio output device\" does not open"},
      {{{"QUAVEL_AUDIO_IN", "System audio capture device"}}, true, "\"System audio capture device\" does not open"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mentions);
    BinaryRun run;
    run.environment = DiskAudio(2);
    run.environment["SDL_DISKAUDIOFILEIN"] = "missing.raw";        // capture cannot open
    run.environment["SDL_DISKAUDIOFILE"] = "no/such/dir/out.raw";  // neither can playback
    for (const auto& [name, value] : c.environment) run.environment[name] = value;
    run.files["rec.wav"] = WavBytes(std::vector<std::int16_t>(kRateHz, 0));
    run.keyScript = "{screen s.txt} Q";
    const auto result = RunQuavelBinary(run);
    EXPECT_EQ(result.status, 0) << result.stderrText;
    const auto lines = Lines(result.stderrText);
    ASSERT_EQ(lines.size(), 1u) << result.stderrText;
    EXPECT_NE(lines[0].find(c.mentions), std::string::npos) << lines[0];
    const auto screen = result.File("s.txt");
    ASSERT_TRUE(screen.has_value());
    const bool failureScreen = screen->find("<PARALLEL PORT INTERCONNECT ERROR>") != std::string::npos;
    EXPECT_EQ(failureScreen, !c.interfaceAnswers) << *screen;
    EXPECT_EQ(result.FilesWritten(), std::vector<std::string>{"s.txt"});
  }
}

// Live capture ends only when its stream closes: three seconds of digital
// silence (a squelched radio) before the picture do not end the reception,
// and nothing is said. A recording's end does, and says so in one line.
TEST(LiveSoundCard, SilenceDoesNotEndALiveReceptionButARecordingsEndDoes) {
  const auto picture = RobotPicture();
  std::vector<std::int16_t> squelched(3 * kRateHz, 0);
  squelched.insert(squelched.end(), picture.begin(), picture.end());

  BinaryRun live;
  live.environment = DiskAudio(2);
  live.environment["QUAVEL_RX"] = "soundcard";
  live.environment["QUAVEL_TX"] = "none";
  live.files["in.raw"] = Bytes(squelched);
  live.keyScript = "2 1 S \"pic\" <Enter> Q Q";
  const auto card = RunQuavelBinary(live);
  ASSERT_EQ(card.status, 0) << card.stderrText;
  EXPECT_EQ(card.stderrText, "");
  const auto received = card.File("pic.stv");
  ASSERT_TRUE(received.has_value());
  int lit = 0;
  for (char c : *received) lit += static_cast<unsigned char>(c) > 20;
  EXPECT_GT(lit, 10'000) << "the reception ended in the silence";

  BinaryRun file;
  file.environment = {{"QUAVEL_DISPLAY", "headless"}, {"QUAVEL_RX", "rec.wav"}, {"QUAVEL_TX", "none"}};
  file.files["rec.wav"] = WavBytes(std::vector<std::int16_t>(2 * kRateHz, 0));
  file.keyScript = "2 1 Q Q Q";
  const auto ended = RunQuavelBinary(file);
  EXPECT_EQ(ended.status, 0) << ended.stderrText;
  EXPECT_EQ(ended.stderrText, "quavel: the received audio has ended; an automatic q ended the reception\n");
}

// {wait S} on live audio lets S seconds of the card's stream pass: the
// playback (the disk driver's file) has played about that much when the
// program ends right after it.
TEST(LiveSoundCard, AWaitLastsItsSecondsOfTheStream) {
  BinaryRun run;
  run.environment = DiskAudio(2);
  run.environment["QUAVEL_RX"] = "soundcard";
  run.environment["QUAVEL_TX"] = "soundcard";
  run.files["in.raw"] = Bytes(std::vector<std::int16_t>(kRateHz, 0));
  run.keyScript = "{wait 4} Q";
  const auto result = RunQuavelBinary(run);
  ASSERT_EQ(result.status, 0) << result.stderrText;
  const auto played = result.File("out.raw");
  ASSERT_TRUE(played.has_value());
  // The playback runs on its own thread beside the capture that timed the
  // wait, a few blocks behind it at worst; a wait that did not last shows
  // next to nothing played.
  EXPECT_GE(played->size() / 2, 3u * kRateHz) << "the wait did not last 4 s of the stream";
}

// A device named that does not exist (a typo) is a bad value: refused at
// start, one line naming the variable, the name and the devices there are.
TEST(LiveSoundCard, ANamedDeviceThatDoesNotExistIsRefusedNamingTheDevicesThatDo) {
  const struct {
    std::map<std::string, std::string> environment;
    const char* line;
  } cases[] = {
      {{{"QUAVEL_AUDIO_IN", "system audio capture device"}},
       "QUAVEL_AUDIO_IN: \"system audio capture device\" is not a capture device; the capture devices are "
       "\"System audio capture device\""},
      {{{"QUAVEL_RX", "silence"}, {"QUAVEL_TX", "soundcard"}, {"QUAVEL_AUDIO_OUT", "Speakers"}},
       "QUAVEL_AUDIO_OUT: \"Speakers\" is not a playback device; the playback devices are "
       "\"System audio output device\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    BinaryRun run;
    run.environment = DiskAudio(2);
    run.environment["SDL_DISKAUDIOFILE"] = "out.raw";
    for (const auto& [name, value] : c.environment) run.environment[name] = value;
    run.files["in.raw"] = Bytes(std::vector<std::int16_t>(kRateHz, 0));
    run.keyScript = "Q";
    const auto result = RunQuavelBinary(run);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(Lines(result.stderrText), std::vector<std::string>{c.line});
    EXPECT_TRUE(result.FilesWritten().empty());
  }
  // A device name not used (the input is a recording) is not looked up.
  BinaryRun unused;
  unused.environment = DiskAudio(2);
  unused.environment["QUAVEL_RX"] = "silence";
  unused.environment["QUAVEL_TX"] = "none";
  unused.environment["QUAVEL_AUDIO_IN"] = "Radioin";
  unused.keyScript = "Q";
  const auto result = RunQuavelBinary(unused);
  EXPECT_EQ(result.status, 0) << result.stderrText;
}

}  // namespace
}  // namespace quavel::test

namespace quavel::test {
namespace {

// quavel-pic audio lists SDL's devices by the names the variables take.
TEST(LiveSoundCard, TheCompanionToolListsTheDeviceNames) {
  if (!std::filesystem::exists(QUAVEL_PIC_BINARY)) GTEST_SKIP() << "quavel-pic not built";
  const std::string command = std::string("env -i SDL_AUDIODRIVER=disk ") + QUAVEL_PIC_BINARY + " audio";
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char buffer[256];
  while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
  EXPECT_EQ(pclose(pipe), 0);
  const auto lines = Lines(out);
  // The disk driver has one device each way.
  const std::vector<std::string> expected{"SDL audio driver: disk",
                                          "capture devices (QUAVEL_AUDIO_IN):", "  System audio capture device",
                                          "playback devices (QUAVEL_AUDIO_OUT):", "  System audio output device"};
  EXPECT_EQ(lines, expected);
}

}  // namespace
}  // namespace quavel::test
