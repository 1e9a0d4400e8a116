// The input as samples by absolute index, read on demand and held only from
// a point the monitor names on (what a picture may still need), so memory
// stays flat however long the input is. Of what is held, all but the last
// 2^21 samples go to an unnamed temporary file (a long picture at a high
// rate), so memory stays flat whatever the rate too; they are read back
// from there exactly. Two views of it for the converter:
// the whole stream, and a segment that starts at a cut (samples before the
// cut read 0, as in a recording cut there).
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "app/monitor/audio_input.h"
#include "platform/dsp/sample_window.h"

namespace quavel::monitor {

class StreamBuffer {
 public:
  // `mostHeldSamples`: how many samples stay in memory before older ones
  // still needed go to the spill file.
  explicit StreamBuffer(AudioInput& input, std::int64_t mostHeldSamples = kDefaultMostHeldSamples);
  static constexpr std::int64_t kDefaultMostHeldSamples = std::int64_t{1} << 21;  // 8 MB
  int SampleRate() const { return input_.SampleRate(); }
  // Samples [first, first + count), reading the input as far as needed;
  // 0 outside the stream and before the kept part.
  const float* Samples(std::int64_t first, int count);
  // Samples before `sample` may be dropped from now on.
  void KeepFrom(std::int64_t sample) { keepFrom_ = std::max(keepFrom_, sample); }
  // True once the input has ended and sample `index` lies past its end.
  bool EndedAt(std::int64_t index) const { return eof_ && index >= End(); }
  bool InputEnded() const { return eof_; }
  // Samples read so far (the whole length once InputEnded).
  std::int64_t End() const { return start_ + static_cast<std::int64_t>(HeldSamples()); }
  // Samples held in memory, and in the spill file.
  std::size_t HeldSamples() const { return buffer_.size() - head_; }
  std::int64_t SpilledSamples() const { return spillEnd_ - spillFrom_; }

 private:
  struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  void ReadBlock();
  void Spill(std::int64_t upTo);  // moves samples [start_, upTo) to the spill file
  // Samples [first, first + count) when all are in the spill file, through
  // the read-back block (a sample's value by its index never changes, so
  // the block stays good); nullptr otherwise.
  const float* ReadBack(std::int64_t first, int count);
  AudioInput& input_;
  std::int64_t mostHeld_;
  void DropFront(std::int64_t n);  // forgets samples [start_, start_ + n)
  const float* Held(std::int64_t index) const { return &buffer_[head_ + static_cast<std::size_t>(index - start_)]; }

  // Samples from start_ on, from buffer_[head_]: the dropped ones before it
  // are removed once they are many, not at each drop (each removal moves
  // all the samples held).
  std::vector<float> buffer_;
  std::size_t head_ = 0;
  std::int64_t start_ = 0;
  std::int64_t keepFrom_ = 0;
  bool eof_ = false;
  std::vector<float> scratch_;
  std::unique_ptr<std::FILE, FileCloser> spill_;
  std::vector<float> readBack_;
  std::int64_t readBackFrom_ = 0;
  std::int64_t spillFrom_ = 0, spillEnd_ = 0;  // samples [spillFrom_, spillEnd_) are in the file; spillEnd_ == start_
};

// The stream from sample `cut` on as sample 0.
class SegmentWindow final : public SampleWindow {
 public:
  SegmentWindow(StreamBuffer& stream, std::int64_t cut) : stream_(stream), cut_(cut) {}
  const float* Samples(std::int64_t first, int count) override;
  int SampleRate() const override { return stream_.SampleRate(); }
  std::int64_t Cut() const { return cut_; }
  StreamBuffer& Stream() { return stream_; }

 private:
  StreamBuffer& stream_;
  std::int64_t cut_;
  std::vector<float> scratch_;
};

}  // namespace quavel::monitor
