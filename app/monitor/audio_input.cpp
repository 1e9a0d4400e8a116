// Audio input for the monitor; see audio_input.h. Channels are mixed by the
// device model's own mixing of recordings, so a picture is received from
// exactly the samples the operator program reads.
#include "app/monitor/audio_input.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/common/device_names.h"
#include "platform/device/audio_backends.h"

namespace quavel::monitor {

namespace {

// The most frames one Read hands out. The constructor for files sizes interleaved_ from it once,
// so Read has to clamp its request to the same limit before libsndfile fills that buffer.
constexpr int kMaxBlockFrames = 4096;

// Text from a fixed-size field that need not end in a null: strnlen stops at the field's size, and
// padding spaces are dropped, so a blank field gives an empty string.
std::string Field(const char* text, std::size_t size) {
  std::string s(text, strnlen(text, size));
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

}  // namespace

std::optional<std::time_t> ParseUtc(const std::string& date, const std::string& time) {
  std::string text = time.empty() ? date : date + " " + time;
  std::tm tm{};
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  char sep = 0;
  // Dates come as 2026-12-24 or 2026:12:24, times as 09:45:12 or 09-45-12.
  std::replace(text.begin(), text.end(), ':', '-');
  // With colons already turned to dashes, one pattern fits every spelling: "2026:12:24 09:45:12"
  // is scanned as "2026-12-24 09-45-12". All seven conversions must succeed, so a date alone gives
  // nullopt; text after the seconds, such as a "Z", is not looked at.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c%2d-%2d-%2d", &y, &mo, &d, &sep, &h, &mi, &s) != 7) return std::nullopt;
  if (sep != ' ' && sep != 'T') return std::nullopt;
  if (y < 1970 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60) return std::nullopt;
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  // timegm reads the fields as UTC, whatever the machine's time zone; a leap second's 60 carries
  // into the next minute.
  return timegm(&tm);
}

AudioInput::AudioInput(const std::string& path) : name_(path == "-" ? "standard input" : path) {
  SF_INFO info{};
  const bool standardInput = path == "-";
  // The 0 leaves standard input's descriptor open when the handle closes.
  file_.reset(standardInput ? sf_open_fd(STDIN_FILENO, SFM_READ, &info, 0) : sf_open(path.c_str(), SFM_READ, &info));
  if (!file_) throw AudioError("Cannot read " + name_ + ": " + SndfileReason(sf_strerror(nullptr)));
  if (info.channels < 1) throw AudioError("Cannot read " + name_ + ": no audio channels");
  if (info.samplerate < 6000 || info.samplerate > 384000)
    throw AudioError("Cannot read " + name_ + ": sample rate " + std::to_string(info.samplerate) +
                     " Hz is outside 6000..384000 Hz");
  rateHz_ = info.samplerate;
  channels_ = info.channels;
  interleaved_.resize(static_cast<std::size_t>(kMaxBlockFrames) * static_cast<std::size_t>(channels_));
  // frames_ stays empty for input that cannot seek, which also rules out the start time worked out
  // from the length below.
  if (info.frames > 0 && info.frames < SF_COUNT_MAX && info.seekable) frames_ = info.frames;

  SF_BROADCAST_INFO broadcast{};
  if (sf_command(file_.get(), SFC_GET_BROADCAST_INFO, &broadcast, sizeof broadcast) == SF_TRUE)
    startUtc_ = ParseUtc(Field(broadcast.origination_date, sizeof broadcast.origination_date),
                         Field(broadcast.origination_time, sizeof broadcast.origination_time));
  if (!startUtc_) {
    if (const char* date = sf_get_string(file_.get(), SF_STR_DATE)) startUtc_ = ParseUtc(date);
  }
  struct stat st {};
  // Last resort: the modification time is taken as the recording's end. 480000 frames at 48000 Hz
  // put the start 10 seconds earlier.
  if (!startUtc_ && !standardInput && frames_ && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
    startUtc_ = st.st_mtime - static_cast<std::time_t>(*frames_ / rateHz_);
}

AudioInput::AudioInput(const std::string& device, const std::atomic<bool>& stop)
    : name_(device.empty() ? "the sound card" : "the sound card " + device), stop_(&stop) {
  // A name no device carries is refused with the names there are; when the
  // list cannot be had, the opening says what is wrong.
  if (!device.empty()) {
    // Kept outside the try block, because a refusal thrown inside it would be swallowed by the
    // handler meant for a failed listing.
    std::optional<std::string> unknown;
    try {
      unknown = UnknownDeviceLine("QUAVEL_AUDIO_IN", device, SoundCardDeviceNames(true), true);
    } catch (const AudioError&) {}
    if (unknown) throw AudioError(*unknown);
  }
  SoundCardEnds card = OpenSoundCard(SoundCardRequest{true, false, device, ""});
  live_ = std::move(card.stream);
  rateHz_ = kSoundCardRateHz;
  startUtc_ = std::time(nullptr);
}

int AudioInput::Read(float* out, int frames) {
  frames = std::clamp(frames, 0, kMaxBlockFrames);
  if (live_) {
    // What the card has captured since the last read; a short wait when
    // nothing new has come (blocks arrive every 23 ms).
    constexpr std::int64_t kRingSafeSamples = 8 * kSoundCardRateHz;  // of the card's 11.9 s
    for (;;) {
      if (stop_->load()) return 0;
      const std::int64_t captured = live_->LastCaptureBlock().samplesCaptured;
      // Skips ahead before the ring can overwrite unread samples. With R samples a second, 10R
      // captured and R read leave a gap of 9R: R samples are counted lost and reading resumes at
      // 2R, 8R behind the card.
      if (captured - livePosition_ > kRingSafeSamples) {
        lost_ += captured - kRingSafeSamples - livePosition_;
        livePosition_ = captured - kRingSafeSamples;
      }
      const auto count = static_cast<int>(std::min<std::int64_t>(frames, captured - livePosition_));
      if (count > 0) {
        const float* samples = live_->CaptureWindow().Samples(livePosition_, count);
        std::copy(samples, samples + count, out);
        livePosition_ += count;
        return count;
      }
      usleep(5000);
    }
  }
  const sf_count_t got = sf_readf_float(file_.get(), interleaved_.data(), frames);
  // Zero frames is a plain end unless libsndfile reports an error; only then is error_ set, which
  // is how a caller tells the two apart.
  if (got <= 0) {
    if (sf_error(file_.get()) != SF_ERR_NO_ERROR)
      error_ = "Cannot read " + name_ + ": " + SndfileReason(sf_strerror(file_.get()));
    return 0;
  }
  MixToMono(interleaved_.data(), got, channels_, out);
  return static_cast<int>(got);
}

}  // namespace quavel::monitor
