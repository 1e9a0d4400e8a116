// The input's sample buffer; see stream_buffer.h.
#include "app/monitor/stream_buffer.h"

#include <unistd.h>

#include <algorithm>

namespace quavel::monitor {

namespace {

constexpr int kBlockFrames = 4096;
// Dropped samples are removed from the front once this many have gathered.
constexpr std::int64_t kCompactSamples = 1 << 17;
// Dropped samples are moved out of the buffer's front once this many lie
// there (an eighth of the samples held by default).
constexpr std::size_t kDeadFrontSamples = std::size_t{1} << 18;
// At least this many samples go to the spill file at a time.
constexpr std::int64_t kSpillSamples = 1 << 16;
// Spilled samples are read back this many at a time, so a reader going
// forward through them (a picture received again) reads the file in long
// runs, not a few samples a call.
constexpr std::int64_t kReadBackSamples = 1 << 16;

}  // namespace

StreamBuffer::StreamBuffer(AudioInput& input, std::int64_t mostHeldSamples)
    : input_(input), mostHeld_(std::max(mostHeldSamples, 2 * kSampleWindowRetain)) {}

void StreamBuffer::Spill(std::int64_t upTo) {
  const std::int64_t n = upTo - start_;
  if (n <= 0) return;
  if (!spill_) {
    spill_.reset(std::tmpfile());
    if (!spill_) return;  // no temporary file: everything stays in memory
  }
  if (spillFrom_ == spillEnd_) spillFrom_ = spillEnd_ = start_;
  const auto bytes = static_cast<std::size_t>(n) * sizeof(float);
  const auto offset = static_cast<off_t>((start_ - spillFrom_) * static_cast<std::int64_t>(sizeof(float)));
  if (pwrite(fileno(spill_.get()), Held(start_), bytes, offset) != static_cast<ssize_t>(bytes)) return;
  DropFront(n);
  spillEnd_ = start_;
}

void StreamBuffer::DropFront(std::int64_t n) {
  head_ += static_cast<std::size_t>(n);
  start_ += n;
  if (head_ >= kDeadFrontSamples || head_ == buffer_.size()) {
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(head_));
    head_ = 0;
  }
}

void StreamBuffer::ReadBlock() {
  const std::size_t old = buffer_.size();
  buffer_.resize(old + kBlockFrames);
  const int got = input_.Read(buffer_.data() + old, kBlockFrames);
  // Trimmed to what really arrived, since End() counts the buffer's size. A read of zero or less
  // ends the input for good.
  buffer_.resize(old + static_cast<std::size_t>(std::max(got, 0)));
  if (got <= 0) eof_ = true;
}

const float* StreamBuffer::Samples(std::int64_t first, int count) {
  const std::int64_t end = first + count;
  while (!eof_ && End() < end) ReadBlock();
  // Spilled samples nobody needs any more are forgotten.
  if (keepFrom_ >= spillEnd_) spillFrom_ = spillEnd_ = start_;
  const std::int64_t drop = std::min(keepFrom_, first) - start_;
  if (drop > kCompactSamples) {
    DropFront(std::min<std::int64_t>(drop, static_cast<std::int64_t>(HeldSamples())));
    if (spillFrom_ == spillEnd_) spillFrom_ = spillEnd_ = start_;
  }
  // Still needed, but far behind the reader: to the spill file.
  const std::int64_t behind = std::min(first - kSampleWindowRetain, End() - mostHeld_) - start_;
  if (static_cast<std::int64_t>(HeldSamples()) > mostHeld_ && behind > kSpillSamples && spillEnd_ == start_)
    Spill(start_ + behind);
  if (first >= start_ && end <= End()) return Held(first);
  if (const float* back = ReadBack(first, count)) return back;
  scratch_.assign(static_cast<std::size_t>(count), 0.0f);
  // The spilled part, read back.
  const std::int64_t fileFrom = std::max(first, spillFrom_), fileTo = std::min(end, spillEnd_);
  if (fileTo > fileFrom && spill_) {
    const auto bytes = static_cast<std::size_t>(fileTo - fileFrom) * sizeof(float);
    const auto offset = static_cast<off_t>((fileFrom - spillFrom_) * static_cast<std::int64_t>(sizeof(float)));
    if (pread(fileno(spill_.get()), &scratch_[static_cast<std::size_t>(fileFrom - first)], bytes, offset) !=
        static_cast<ssize_t>(bytes))
      std::fill(scratch_.begin() + (fileFrom - first), scratch_.begin() + (fileTo - first), 0.0f);
  }
  for (std::int64_t n = std::max(first, start_); n < std::min(end, End()); ++n)
    scratch_[static_cast<std::size_t>(n - first)] = *Held(n);
  return scratch_.data();
}

const float* StreamBuffer::ReadBack(std::int64_t first, int count) {
  const std::int64_t end = first + count;
  if (!spill_ || first < spillFrom_ || end > spillEnd_ || count > kReadBackSamples) return nullptr;
  const auto cached = static_cast<std::int64_t>(readBack_.size());
  if (first < readBackFrom_ || end > readBackFrom_ + cached) {
    const std::int64_t to = std::min(first + kReadBackSamples, spillEnd_);
    readBack_.resize(static_cast<std::size_t>(to - first));
    const auto bytes = readBack_.size() * sizeof(float);
    const auto offset = static_cast<off_t>((first - spillFrom_) * static_cast<std::int64_t>(sizeof(float)));
    readBackFrom_ = first;
    if (pread(fileno(spill_.get()), readBack_.data(), bytes, offset) != static_cast<ssize_t>(bytes)) {
      readBack_.clear();
      return nullptr;
    }
  }
  return &readBack_[static_cast<std::size_t>(first - readBackFrom_)];
}

const float* SegmentWindow::Samples(std::int64_t first, int count) {
  if (first >= 0) return stream_.Samples(cut_ + first, count);
  scratch_.assign(static_cast<std::size_t>(count), 0.0f);
  const std::int64_t inside = first + count;  // samples at segment index >= 0
  if (inside > 0) {
    const float* from = stream_.Samples(cut_, static_cast<int>(inside));
    // For first = -3 and count = 10, `inside` is 7: three zeros, then the seven samples from the
    // cut on.
    std::copy(from, from + inside, scratch_.begin() + (count - inside));
  }
  return scratch_.data();
}

}  // namespace quavel::monitor
