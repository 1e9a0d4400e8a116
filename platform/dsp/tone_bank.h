// A narrow-band detector: the energy of a window of band-pass outputs at the
// sync tone and at the picture band's tones (1500..2300 Hz in 200 Hz steps),
// each by a rotating phasor. Over 2 ms the sync tone is 6 dB down in the
// 1500 Hz bin and a 1500 Hz tone in the sync bin. It tells a tone by its
// energy, not by the frequency the lag products read.
#pragma once

#include <array>
#include <cstddef>

namespace quavel {

class ToneBank {
 public:
  static constexpr int kBins = 6;  // the sync tone, then 1500..2300 Hz

  // Bin frequencies for a band-pass output at rate decimatedRateHz.
  ToneBank(double decimatedRateHz, double syncToneHz);
  static double BinHz(int k, double syncToneHz) { return k == 0 ? syncToneHz : 1500.0 + 200.0 * (k - 1); }

  class Sums {
   public:
    // The next band-pass output of the window.
    void Add(double zr, double zi);
    double Energy(std::size_t bin) const { return re_[bin] * re_[bin] + im_[bin] * im_[bin]; }
    // The sync tone's energy against the strongest picture tone's (above 1
    // when the sync tone dominates).
    double SyncRatio() const;

   private:
    friend class ToneBank;
    explicit Sums(const ToneBank& bank);
    const ToneBank* bank_;
    std::array<double, kBins> re_{}, im_{}, rotRe_{}, rotIm_{};
  };
  Sums Start() const { return Sums(*this); }

 private:
  std::array<double, kBins> cos_{}, sin_{};  // each tone's phase step per output
};

}  // namespace quavel
