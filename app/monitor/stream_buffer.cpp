// The input's sample buffer; see stream_buffer.h.
#include "app/monitor/stream_buffer.h"

#include <algorithm>

namespace quavel::monitor {

namespace {

constexpr int kBlockFrames = 4096;
// Dropped samples are removed from the front once this many have gathered.
constexpr std::int64_t kCompactSamples = 1 << 17;

}  // namespace

void StreamBuffer::ReadBlock() {
  const std::size_t old = buffer_.size();
  buffer_.resize(old + kBlockFrames);
  const int got = input_.Read(buffer_.data() + old, kBlockFrames);
  buffer_.resize(old + static_cast<std::size_t>(std::max(got, 0)));
  if (got <= 0) eof_ = true;
}

const float* StreamBuffer::Samples(std::int64_t first, int count) {
  const std::int64_t end = first + count;
  while (!eof_ && End() < end) ReadBlock();
  const std::int64_t drop = std::min(keepFrom_, first) - start_;
  if (drop > kCompactSamples) {
    const auto n = std::min<std::int64_t>(drop, static_cast<std::int64_t>(buffer_.size()));
    buffer_.erase(buffer_.begin(), buffer_.begin() + n);
    start_ += n;
  }
  if (first >= start_ && end <= End()) return &buffer_[static_cast<std::size_t>(first - start_)];
  scratch_.assign(static_cast<std::size_t>(count), 0.0f);
  for (std::int64_t n = std::max(first, start_); n < std::min(end, End()); ++n)
    scratch_[static_cast<std::size_t>(n - first)] = buffer_[static_cast<std::size_t>(n - start_)];
  return scratch_.data();
}

const float* SegmentWindow::Samples(std::int64_t first, int count) {
  if (first >= 0) return stream_.Samples(cut_ + first, count);
  scratch_.assign(static_cast<std::size_t>(count), 0.0f);
  const std::int64_t inside = first + count;  // samples at segment index >= 0
  if (inside > 0) {
    const float* from = stream_.Samples(cut_, static_cast<int>(inside));
    std::copy(from, from + inside, scratch_.begin() + (count - inside));
  }
  return scratch_.data();
}

}  // namespace quavel::monitor
