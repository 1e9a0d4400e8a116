#include "platform/dsp/video_filter.h"

#include <cmath>

namespace quavel {

VideoBank MakeVideoBank(double spanS, double decimatedRateHz) {
  constexpr int kPhases = VideoBank::kPhases;
  VideoBank bank;
  bank.protoLength = 2 * static_cast<int>(std::lround(spanS * decimatedRateHz * kPhases / 2)) + 1;
  bank.length = (bank.protoLength - 1) / kPhases;
  std::vector<double> video(static_cast<std::size_t>(bank.protoLength));
  for (int k = 0; k < bank.protoLength; ++k) {
    const double x = 2.0 * k / (bank.protoLength - 1) - 1.0;
    video[static_cast<std::size_t>(k)] = 1.0 - x * x;
  }
  const int perPhase = bank.length + 1;
  bank.taps.assign(static_cast<std::size_t>(perPhase * kPhases), 0.0);
  for (int phase = 0; phase < kPhases; ++phase) {
    double phaseSum = 0;
    for (int k = phase; k < bank.protoLength; k += kPhases) phaseSum += video[static_cast<std::size_t>(k)];
    for (int j = 0; phase + j * kPhases < bank.protoLength; ++j)
      bank.taps[static_cast<std::size_t>(phase * perPhase + j)] =
          video[static_cast<std::size_t>(phase + j * kPhases)] / phaseSum;
  }
  return bank;
}

VideoBanks::VideoBanks(double baseSpanS, double longestS, int count, double fullSpanSnrDb, double decimatedRateHz,
                       bool adapts) {
  banks_.push_back(MakeVideoBank(baseSpanS, decimatedRateHz));
  if (!adapts) return;
  for (int k = 1; k < count; ++k)
    banks_.push_back(MakeVideoBank(baseSpanS * std::pow(longestS / baseSpanS, static_cast<double>(k) / (count - 1)),
                                   decimatedRateHz));
  // The span minimising blur plus frequency noise grows as SNR^(-1/5) (the
  // noise falls as span^-3 in power, the blur grows as span^2): bank k (of
  // spans in equal ratios r) serves SNRs where that span rounds to it, below
  // full * r^(-5 (k - 1/2)).
  const double ratioStep = std::log(longestS / baseSpanS) / (count - 1);
  for (std::size_t k = 1; k < banks_.size(); ++k)
    snrBounds_.push_back(std::pow(10.0, fullSpanSnrDb / 10) *
                         std::exp(-5.0 * (static_cast<double>(k) - 0.5) * ratioStep));
}

std::size_t VideoBanks::For(double snr) const {
  std::size_t bank = 0;
  while (bank < snrBounds_.size() && snr < snrBounds_[bank]) ++bank;
  return bank;
}

}  // namespace quavel
