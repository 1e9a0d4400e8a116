// A transmission as a list of tones, each ending at an exact time from the
// transmission's start. Tones are placed by their end times, not by their
// lengths added up, so a long picture does not gather rounding.
#pragma once

#include <vector>

namespace quavel::colour {

struct ToneSegment {
  double endSeconds = 0;  // from the transmission's start
  float hz = 0;
  bool on = true;  // false: the tone fades out and stays silent
};

class ToneList {
 public:
  // A tone of `ms` after the last one.
  void Add(double hz, double ms, bool on = true) { AddUntil(hz, at_ + ms / 1000, on); }
  // A tone from the end of the last one to `endSeconds`.
  void AddUntil(double hz, double endSeconds, bool on = true) {
    at_ = endSeconds;
    tones_.push_back({endSeconds, static_cast<float>(hz), on});
  }
  double EndSeconds() const { return at_; }
  const std::vector<ToneSegment>& Tones() const { return tones_; }
  std::vector<ToneSegment> Take() { return std::move(tones_); }

 private:
  double at_ = 0;
  std::vector<ToneSegment> tones_;
};

}  // namespace quavel::colour
