/*
 * Renders a transmission's tones to samples on demand and encodes them as an audio file.
 * SampleFeed offers a synthesiser that only runs forward as reads by sample index. The file sink
 * turns device times into such indexes, pulls the samples up to there and holds them in memory as
 * 16-bit values. Encoding also happens in memory, so the disk is touched once, at Finish. The sink
 * keeps a reference to the feed, which must outlive it.
 */
#include "app/pic/send_output.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/device/sndfile_handle.h"
#include "platform/file_error.h"
#include "platform/files.h"
#include "platform/interface_registers.h"

namespace quavel::pic {
namespace {

// libsndfile's virtual file over a growing byte vector.
struct MemoryFile {
  std::vector<std::uint8_t> bytes;
  sf_count_t at = 0;
};

sf_count_t Length(void* user) { return static_cast<sf_count_t>(static_cast<MemoryFile*>(user)->bytes.size()); }
sf_count_t Seek(sf_count_t offset, int whence, void* user) {
  auto& file = *static_cast<MemoryFile*>(user);
  const sf_count_t base = whence == SEEK_CUR ? file.at : whence == SEEK_END ? Length(user) : 0;
  file.at = std::max<sf_count_t>(0, base + offset);
  return file.at;
}
sf_count_t Read(void* out, sf_count_t count, void* user) {
  auto& file = *static_cast<MemoryFile*>(user);
  // With 12 bytes held and the position at 10, a request for 8 gives 2; at or past the end it
  // gives 0.
  const sf_count_t n = std::clamp<sf_count_t>(Length(user) - file.at, 0, count);
  std::memcpy(out, file.bytes.data() + file.at, static_cast<std::size_t>(n));
  file.at += n;
  return n;
}
sf_count_t Write(const void* in, sf_count_t count, void* user) {
  auto& file = *static_cast<MemoryFile*>(user);
  // Grows only when needed: a write further back, as for the header on closing, leaves the bytes
  // after it alone.
  if (file.at + count > Length(user)) file.bytes.resize(static_cast<std::size_t>(file.at + count));
  std::memcpy(file.bytes.data() + file.at, in, static_cast<std::size_t>(count));
  file.at += count;
  return count;
}
sf_count_t Tell(void* user) { return static_cast<MemoryFile*>(user)->at; }

bool IsFlac(const std::string& path) {
  const auto dot = path.rfind('.');
  if (dot == std::string::npos) return false;
  std::string ending = path.substr(dot);
  for (char& c : ending) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ending == ".flac";
}

}  // namespace

// Calls must come with rising `first`, as the synthesiser cannot go back. With 1000 samples done
// and `first` at 1600, blocks of 256, 256 and 88 are dropped before `out` is rendered.
void SampleFeed::Fill(std::int64_t first, std::span<float> out) {
  std::fill(out.begin(), out.end(), 0.0f);
  if (first < synth_.SamplesDone()) return;                 // a stretch handed out already
  while (synth_.SamplesDone() < first && !synth_.Done()) {  // skipped: rendered and dropped
    float skip[256];
    const auto n = std::min<std::int64_t>(256, first - synth_.SamplesDone());
    synth_.Render(std::span<float>(skip, static_cast<std::size_t>(n)));
  }
  synth_.Render(out);
}

DeviceTime SampleFeed::EndTime() const {
  const std::int64_t samples = synth_.TotalSamples();
  // Rounded up, so the last sample lies wholly inside: one sample at 11025 Hz ends at 90703 ns,
  // while 90702 would fall just short of it.
  return DeviceTime{(samples * 1'000'000'000 + rateHz_ - 1) / rateHz_};
}

void SampleFileSink::ToneAt(DeviceTime t, std::uint8_t code) {
  // Rendered before the state changes, so the closing kNoTone still gathers the sound leading up
  // to it.
  RenderUpTo(SampleIndexAt(t, feed_.Rate()));
  sounding_ = code != iface::kNoTone;
}

void SampleFileSink::AdvanceTo(DeviceTime t) { RenderUpTo(SampleIndexAt(t, feed_.Rate())); }

// The size of pcm_ is the index of the next sample wanted from the feed; a time already covered
// adds nothing.
void SampleFileSink::RenderUpTo(std::int64_t end) {
  end = std::min(end, feed_.TotalSamples());
  const auto have = static_cast<std::int64_t>(pcm_.size());
  if (!sounding_ || end <= have) return;
  block_.resize(static_cast<std::size_t>(end - have));
  feed_.Fill(have, block_);
  for (float v : block_) pcm_.push_back(static_cast<std::int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f)));
}

void SampleFileSink::Finish(DeviceTime t) {
  if (finished_) return;
  RenderUpTo(SampleIndexAt(t, feed_.Rate()));
  // Set before the write, so a second Finish does not try again after a write that threw.
  finished_ = true;
  if (abandoned_) return;
  files::WriteFileAtomic(path_, AudioFileBytes(path_, pcm_, feed_.Rate(), IsFlac(path_)));
}

std::vector<std::uint8_t> AudioFileBytes(const std::string& path, std::span<const std::int16_t> pcm, int rateHz,
                                         bool flac) {
  MemoryFile file;
  SF_VIRTUAL_IO io{Length, Seek, Read, Write, Tell};
  SF_INFO info{};
  info.samplerate = rateHz;
  info.channels = 1;
  info.format = (flac ? SF_FORMAT_FLAC : SF_FORMAT_WAV) | SF_FORMAT_PCM_16;
  {
    // Declared after `file` and `io`, which the library still uses while closing.
    SndfileHandle handle(sf_open_virtual(&io, SFM_WRITE, &info, &file));
    if (!handle) throw FileError("Cannot write " + path + " (" + SndfileReason(sf_strerror(nullptr)) + ")");
    if (sf_write_short(handle.get(), pcm.data(), static_cast<sf_count_t>(pcm.size())) !=
        static_cast<sf_count_t>(pcm.size()))
      throw FileError("Cannot write " + path + " (" + SndfileReason(sf_strerror(handle.get())) + ")");
  }  // closing writes the header's lengths
  return std::move(file.bytes);
}

}  // namespace quavel::pic
