// The header detector on frequency tracks built from the published header
// form, the clock fit on sync times, and the command line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

#include "app/monitor/header_detector.h"
#include "app/monitor/monitor_options.h"
#include "app/monitor/segment_receiver.h"
#include "tests/support/sstv_signal.h"

namespace quavel::test {
namespace {

using monitor::FaxStartHeard;
using monitor::HeaderDetector;
using monitor::HeaderHeard;
using monitor::kReadingSeconds;

// Drives the header detector, the clock fit and the option parser with inputs whose right answer
// is known in advance. Tone schedules are padded with silence, sampled at the detector's reading
// interval and fed to one detector, and whatever it reports is gathered here as headers and fax
// starts. Reported positions are reading indices, so the tests multiply them by kReadingSeconds
// before comparing them with schedule times. Random input comes from fixed seeds, so a failure
// repeats.
struct Heard {
  std::vector<HeaderHeard> headers;
  std::vector<FaxStartHeard> faxes;
};

// Feeds the schedule's frequency, one reading each 512 us, with Gaussian
// frequency noise of `noiseHz` rms; silence where the schedule is silent.
Heard Feed(const std::vector<ToneSegment>& schedule, double noiseHz = 0, unsigned seed = 1) {
  // One detector lives through the whole schedule, because a header is recognised from the
  // readings that came before it.
  HeaderDetector detector;
  Heard heard;
  std::mt19937 rng(seed);
  // The distribution needs a deviation above zero, so 1 stands in when no noise is wanted; line by
  // line the noise is then never drawn.
  std::normal_distribution<double> noise(0, noiseHz > 0 ? noiseHz : 1);
  double total = 0;
  for (const ToneSegment& s : schedule) total += s.seconds;
  // Feeding goes on for 0.1 s, about 195 readings, past the end so that a late report is still
  // collected. Time is k times the interval, not a running sum, so rounding does not build up.
  for (std::int64_t k = 0; k * kReadingSeconds < total + 0.1; ++k) {
    const double f = FrequencyAt(schedule, static_cast<double>(k) * kReadingSeconds);
    const auto result = detector.Feed(f + (noiseHz > 0 ? noise(rng) : 0), f > 0);
    if (result.header) heard.headers.push_back(*result.header);
    if (result.fax) heard.faxes.push_back(*result.fax);
  }
  return heard;
}

// A frequency of 0 means silence. The half second in front moves every tone, which is why the
// tests expect a header to start at 0.5 s.
std::vector<ToneSegment> WithSilence(std::vector<ToneSegment> tones) {
  tones.insert(tones.begin(), ToneSegment{0, 0.5});
  tones.push_back({0, 0.5});
  return tones;
}

// (A code the program does not know is read from a noisy header only when
// heard twice: see UnknownCodeTakenCleanOrHeardTwice.)
TEST(HeaderDetector, EveryCodeDecodedAndPlacedInNoise) {
  for (int code : {0, 2, 8, 12, 14, 44, 56, 60, 93, 127}) {
    for (double noiseHz : {0.0, 150.0}) {
      if (code == 127 && noiseHz > 0) continue;
      SCOPED_TRACE("code " + std::to_string(code) + ", noise " + std::to_string(noiseHz));
      const Heard heard = Feed(WithSilence(VisHeader(code)), noiseHz, static_cast<unsigned>(code + 1));
      ASSERT_EQ(heard.headers.size(), 1u);
      EXPECT_EQ(heard.headers[0].visCode, code);
      const double within = noiseHz == 0 ? 0.0015 : 0.006;
      EXPECT_NEAR(heard.headers[0].stopBitEnd * kReadingSeconds, 0.5 + 0.910, within);
      EXPECT_NEAR(heard.headers[0].headerStart * kReadingSeconds, 0.5, within);
      EXPECT_TRUE(heard.headers[0].leader);
      EXPECT_TRUE(heard.faxes.empty());
    }
  }
}

TEST(HeaderDetector, SenderOffTuneIsHeardWithinLimits) {
  for (double offsetHz : {-140.0, -60.0, 60.0, 140.0, 220.0}) {
    SCOPED_TRACE(offsetHz);
    std::vector<ToneSegment> tones = VisHeader(60);
    // The same shift on each tone keeps the spacing between tones, as a mistuned receiver would.
    for (ToneSegment& t : tones) t.frequencyHz += offsetHz;
    const Heard heard = Feed(WithSilence(tones), 80);
    // Of the offsets listed only 220 Hz exceeds this bound and must be refused; 140 Hz either way
    // must still decode.
    if (std::abs(offsetHz) > 150) {
      EXPECT_TRUE(heard.headers.empty());
      continue;
    }
    ASSERT_EQ(heard.headers.size(), 1u);
    EXPECT_EQ(heard.headers[0].visCode, 60);
    EXPECT_NEAR(heard.headers[0].headerStart * kReadingSeconds, 0.5, 0.006) << "the leader is heard too";
  }
}

TEST(HeaderDetector, HeaderWithoutLeaderStartsAtItsStartBit) {
  std::vector<ToneSegment> bits = VisHeader(14);
  bits.erase(bits.begin(), bits.begin() + 3);  // leader, break, leader
  const Heard heard = Feed(WithSilence(bits));
  ASSERT_EQ(heard.headers.size(), 1u);
  EXPECT_EQ(heard.headers[0].visCode, 14);
  EXPECT_NEAR(heard.headers[0].headerStart * kReadingSeconds, 0.5, 0.003);
  EXPECT_FALSE(heard.headers[0].leader);
}

TEST(HeaderDetector, NothingFromWrongParityNoiseOrPictureTones) {
  std::vector<ToneSegment> badParity = VisHeader(8);
  // The last tone is the stop bit and the one before it the parity bit. The reference lets the
  // next line change the schedule in place: code 8 has a single one bit, so its even parity tone
  // of 1100 Hz becomes 1300 Hz.
  ToneSegment& parity = badParity[badParity.size() - 2];
  parity.frequencyHz = parity.frequencyHz == 1100 ? 1300 : 1100;
  EXPECT_TRUE(Feed(WithSilence(badParity)).headers.empty());

  // A minute of random frequencies in 1 ms to 40 ms steps, 1000..2400 Hz.
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> hz(1000, 2400), seconds(0.001, 0.040);
  std::vector<ToneSegment> tones;
  // The step reads the segment just pushed, so t is the total length so far and the list is never
  // empty when back() is called.
  for (double t = 0; t < 60; t += tones.back().seconds) tones.push_back({hz(rng), seconds(rng)});
  const Heard random = Feed(tones, 100);
  EXPECT_TRUE(random.headers.empty());
  EXPECT_TRUE(random.faxes.empty());
}

// A header through fades as the converter reads one on a poor channel: of
// its readings only a share carry the tone (30 Hz of jitter), the others are
// noise anywhere in the band (800..2600 Hz, some of them no signal at all),
// and a fade may take a whole bit. Each bit is judged with the others and
// the parity: the right code.
Heard FeedFaded(const std::vector<ToneSegment>& schedule, double toneShare, std::vector<int> wipedBits,
                unsigned seed) {
  HeaderDetector detector;
  Heard heard;
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> uniform(0, 1), band(800, 2600);
  std::normal_distribution<double> jitter(0, 30);
  const double bitsStart = SegmentStart(schedule, schedule.size() - 11);  // the start bit (silence follows the stop bit)
  double total = 0;
  for (const ToneSegment& s : schedule) total += s.seconds;
  for (std::int64_t k = 0; k * kReadingSeconds < total + 0.1; ++k) {
    const double t = static_cast<double>(k) * kReadingSeconds;
    const double f = FrequencyAt(schedule, t);
    const int bit = t >= bitsStart ? static_cast<int>((t - bitsStart) / 0.030) : -1;
    const bool wiped = std::find(wipedBits.begin(), wipedBits.end(), bit) != wipedBits.end();
    const bool faded = f > 0 && (wiped || uniform(rng) > toneShare);
    const auto result = faded ? detector.Feed(band(rng), uniform(rng) > 0.1) : detector.Feed(f + jitter(rng), f > 0);
    if (result.header) heard.headers.push_back(*result.header);
  }
  return heard;
}

TEST(HeaderDetector, HeadersThroughFadesReadTheirCode) {
  const struct {
    int code;
    double toneShare;
    std::vector<int> wiped;  // bits (0 the start bit) all noise
  } cases[] = {
      {2, 0.5, {}},  {8, 0.5, {}},  {14, 0.45, {}}, {56, 0.5, {}},   {60, 0.45, {}},
      {2, 0.8, {3}}, {8, 0.8, {8}}, {60, 0.8, {5}}, {44, 0.7, {2}}, {12, 0.7, {4}},
  };
  for (const auto& c : cases)
    for (const unsigned seed : {1u, 2u, 3u}) {
      SCOPED_TRACE("code " + std::to_string(c.code) + ", tone share " + std::to_string(c.toneShare) + ", seed " +
                   std::to_string(seed));
      const Heard heard = FeedFaded(WithSilence(VisHeader(c.code)), c.toneShare, c.wiped, seed);
      ASSERT_EQ(heard.headers.size(), 1u);
      EXPECT_EQ(heard.headers[0].visCode, c.code);
      EXPECT_NEAR(heard.headers[0].stopBitEnd * kReadingSeconds, 0.5 + 0.910, 0.015);
    }
}

TEST(HeaderDetector, AFadeTakesNoKnownHeaderForAnUnknownCode) {
  // Robot B/W 8 (code 2) and the unknown 67 differ in bits 1 and 7 alone:
  // with both lost to a fade, the known code is the one taken.
  for (const unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
    const Heard heard = FeedFaded(WithSilence(VisHeader(2)), 0.9, {1, 7}, seed);
    for (const HeaderHeard& h : heard.headers) EXPECT_EQ(h.visCode, 2) << "seed " << seed;
  }
}

TEST(HeaderDetector, UnknownCodeTakenCleanOrHeardTwice) {
  for (const int code : {67, 127}) {
    SCOPED_TRACE(code);
    // A clean header of a code nobody's rows name: taken.
    EXPECT_EQ(Feed(WithSilence(VisHeader(code))).headers.size(), 1u);
    // In noise: not on one reading; a second within the minute is taken.
    std::vector<ToneSegment> twice = WithSilence(VisHeader(code));
    const std::vector<ToneSegment> again = WithSilence(VisHeader(code));
    twice.insert(twice.end(), again.begin(), again.end());
    EXPECT_TRUE(Feed(WithSilence(VisHeader(code)), 150, 7).headers.empty());
    const Heard heard = Feed(twice, 150, 7);
    ASSERT_EQ(heard.headers.size(), 1u);
    EXPECT_EQ(heard.headers[0].visCode, code);
    EXPECT_GT(heard.headers[0].stopBitEnd * kReadingSeconds, 2.5) << "the second header";
  }
  // A known code in the same noise: taken at once.
  EXPECT_EQ(Feed(WithSilence(VisHeader(60)), 150, 7).headers.size(), 1u);
}

TEST(HeaderDetector, FaxStartSignalFoundAtItsFirstWindow) {
  std::vector<ToneSegment> tones{{1500, 1.0}};
  // Each pair lasts eight readings, 4.096 ms, so the levels alternate at about 244 Hz, and 1220
  // pairs make about 5 s of signal after 1 s of steady tone.
  for (int i = 0; i < 1220; ++i) {
    tones.push_back({2300, 4 * kReadingSeconds});
    tones.push_back({1500, 4 * kReadingSeconds});
  }
  const Heard heard = Feed(tones, 100);
  ASSERT_EQ(heard.faxes.size(), 1u);
  EXPECT_NEAR(static_cast<double>(heard.faxes[0].windowStart) * kReadingSeconds, 1.0, 0.02);
  EXPECT_TRUE(heard.headers.empty());
}

TEST(ClockFit, FindsTheSendersClockThroughJitterGapsAndStraySyncs) {
  for (double ppm : {0.0, 300.0, -450.0, 1500.0, -6600.0}) {
    SCOPED_TRACE(ppm);
    // A positive ppm means syncs closer together than nominal: 1500 ppm gives 0.150 / 1.0015 =
    // 0.149775 s.
    const double nominal = 0.150, actual = nominal / (1 + ppm * 1e-6);
    std::mt19937 rng(static_cast<unsigned>(ppm + 1000));
    std::normal_distribution<double> jitter(0, 1e-4);
    std::vector<double> syncs;
    for (int line = 0; line < 240; ++line) {
      if (line % 17 == 5) continue;  // a sync lost in noise
      syncs.push_back(1.0 + line * actual + jitter(rng));
      if (line % 29 == 3) syncs.push_back(1.0 + line * actual + 0.061);  // a stray pulse
    }
    const monitor::ClockFit fit = monitor::FitClock(syncs, nominal);
    ASSERT_TRUE(fit.valid);
    // Over the 35.85 s from the first line to the last, 5 ppm is about 0.18 ms, less than twice
    // the jitter of a single sync.
    EXPECT_NEAR(fit.ppm, ppm, 5);
    // At least 200 of the 226 true syncs must be used, so a fit resting on a short stretch does
    // not pass.
    EXPECT_GE(fit.pulses, 200);
  }
  EXPECT_FALSE(monitor::FitClock({1.0, 1.15, 1.3}, 0.150).valid) << "too few syncs to fit";
}

TEST(MonitorOptions, AcceptedAndRefused) {
  using monitor::ParseMonitorOptions;
  // The value -250 starts with a dash yet must be taken as the option's value, not as another
  // option.
  const auto ok = ParseMonitorOptions({"--out", "pics", "--clock-ppm", "-250", "--exec", "up.sh", "--json", "rec.wav"});
  ASSERT_TRUE(std::holds_alternative<monitor::MonitorOptions>(ok));
  const auto& o = std::get<monitor::MonitorOptions>(ok);
  EXPECT_EQ(o.input, "rec.wav");
  EXPECT_EQ(o.outDir, "pics");
  EXPECT_EQ(o.clockPpm, -250);
  EXPECT_EQ(o.exec, "up.sh");
  EXPECT_EQ(o.log, monitor::LogStyle::Json);
  // A lone dash is an input name, not an unknown option.
  EXPECT_EQ(std::get<monitor::MonitorOptions>(ParseMonitorOptions({"-"})).input, "-");
  EXPECT_EQ(std::get<monitor::MonitorOptions>(ParseMonitorOptions({"x.wav"})).outDir, "received");

  const std::vector<std::pair<std::vector<std::string>, std::string>> refused{
      {{}, "no input"},
      {{"a.wav", "b.wav"}, "one input only"},
      {{"--clock-ppm", "2001", "a.wav"}, "-2000..2000"},
      {{"--clock-ppm", "12x", "a.wav"}, "-2000..2000"},
      {{"--clock-ppm"}, "needs a whole number"},
      {{"--out", "", "a.wav"}, "--out needs a folder"},
      {{"--json", "--quiet", "a.wav"}, "exclude each other"},
      {{"--fast", "a.wav"}, "unknown option --fast"},
  };
  for (const auto& [arguments, message] : refused) {
    const auto parsed = ParseMonitorOptions(arguments);
    // A refusal is the string alternative of the result; the assertion stops here before std::get
    // could throw on the other one.
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << message;
    EXPECT_NE(std::get<std::string>(parsed).find(message), std::string::npos) << std::get<std::string>(parsed);
  }
}

}  // namespace
}  // namespace quavel::test
