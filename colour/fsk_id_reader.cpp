#include "colour/fsk_id_reader.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "colour/fsk_id.h"
#include "platform/device_time.h"
#include "platform/dsp/discriminator.h"

namespace quavel::colour {

namespace {

constexpr double kStepS = 0.001;  // the frequency track's step
constexpr double kSplitHz = (kFskOneHz + kFskZeroHz) / 2;
constexpr double kLeadMs = 100;  // 2100 Hz before the 1900 Hz bit
// Of each bit only the middle is read: its edges carry the change of tone
// through the filters.
constexpr double kBitMiddle = 0.6;
constexpr int kMostSymbols = static_cast<int>(kFskLongestCall) + 2;  // characters, end, checksum

// The frequency every kStepS over the searched stretch, NaN where silent.
struct Track {
  double fromS = 0;
  std::vector<double> hz;

  // The mean over [aS, bS); NaN when any of it is silent or off the track.
  double Mean(double aS, double bS) const {
    const auto first = static_cast<long>(std::ceil((aS - fromS) / kStepS));
    const auto last = static_cast<long>(std::floor((bS - fromS) / kStepS));
    if (first < 0 || last >= static_cast<long>(hz.size()) || last < first) return std::nan("");
    double sum = 0;
    for (long i = first; i <= last; ++i) sum += hz[static_cast<std::size_t>(i)];
    return sum / static_cast<double>(last - first + 1);
  }
  // The bit that begins at `atS`: 1, 0, or -1 for silence.
  int Bit(double atS) const {
    const double bitS = kFskBitMs / 1000, edge = bitS * (1 - kBitMiddle) / 2;
    const double mean = Mean(atS + edge, atS + bitS - edge);
    if (std::isnan(mean)) return -1;
    return mean < kSplitHz ? 1 : 0;
  }
  // The symbol that begins at `atS`, least significant bit first; -1 when
  // a bit is silent.
  int Symbol(double atS) const {
    int symbol = 0;
    for (int b = 0; b < kFskSymbolBits; ++b) {
      const int bit = Bit(atS + b * kFskBitMs / 1000);
      if (bit < 0) return -1;
      symbol |= bit << b;
    }
    return symbol;
  }
};

Track FrequencyTrack(SampleWindow& window, double fromS, double toS) {
  Track track;
  track.fromS = std::max(0.0, fromS);
  Discriminator discriminator(window.SampleRate());
  for (double t = track.fromS; t < toS; t += kStepS) {
    const DiscriminatorReading r = discriminator.ReadingAt(DeviceTime::Seconds(t), window);
    track.hz.push_back(r.amplitude >= kSilenceAmplitude ? r.frequencyHz : std::nan(""));
  }
  return track;
}

// The call of the FSK ID whose start symbol begins at `atS`, if the lead
// stands before it and the symbols after it check.
std::optional<std::string> CallAt(const Track& track, double atS) {
  const double bitS = kFskBitMs / 1000, symbolS = kFskSymbolBits * bitS;
  if (track.Bit(atS - bitS) != 1) return std::nullopt;
  const double lead = track.Mean(atS - bitS - kLeadMs / 1000 * 0.8, atS - bitS - 0.005);
  if (std::isnan(lead) || lead < kSplitHz) return std::nullopt;
  if (track.Symbol(atS) != kFskStart) return std::nullopt;
  std::vector<std::uint8_t> symbols;
  for (int k = 1; k <= kMostSymbols + 1; ++k) {
    const int symbol = track.Symbol(atS + k * symbolS);
    if (symbol < 0) break;
    symbols.push_back(static_cast<std::uint8_t>(symbol));
    if (symbols.size() >= 2 && symbols[symbols.size() - 2] == kFskEnd) break;
  }
  return FskIdCall(symbols);
}

}  // namespace

std::optional<FskIdHeard> ReadFskId(SampleWindow& window, double fromSeconds, double searchSeconds) {
  const double bitS = kFskBitMs / 1000, symbolS = kFskSymbolBits * bitS;
  const double leadS = kLeadMs / 1000 + bitS;
  const double longestS = (kMostSymbols + 1) * symbolS;
  const Track track = FrequencyTrack(window, fromSeconds - leadS, fromSeconds + searchSeconds + longestS);
  for (double at = fromSeconds; at < fromSeconds + searchSeconds; at += kStepS) {
    const std::optional<std::string> call = CallAt(track, at);
    if (!call) continue;
    // The start reads over a run of offsets around the true one: its middle.
    double last = at;
    while (CallAt(track, last + kStepS) == call && last - at < bitS) last += kStepS;
    const double start = (at + last) / 2;
    const double symbols = static_cast<double>(call->size()) + 3;  // start, characters, end, checksum
    return FskIdHeard{*call, start, start + symbols * symbolS};
  }
  return std::nullopt;
}

}  // namespace quavel::colour
