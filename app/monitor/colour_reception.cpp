// The colour side of a picture's reception; see colour_reception.h.
#include "app/monitor/colour_reception.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "colour/fsk_id_reader.h"
#include "store/formats/grey_picture.h"
#include "store/formats/sstv_frame_import.h"

namespace quavel::monitor {

namespace {

// The colour receiver's window begins this long before the header's end, so
// that it can look back over the picture's first sync.
constexpr double kLookBackSeconds = 1.0;
// The stream is read this far past the picture's nominal end before the
// receiver runs (a sender's slow clock, the receiver's look ahead).
constexpr double kReadPastEndSeconds = 1.0;
// How far before a picture's estimated end its FSK ID is looked for.
constexpr double kFskIdEarlySeconds = 0.5;
// A sync pulse shorter than this (Martin's 4.9 ms, Wraase's 5.5, Pasokon
// P3's 5.2) leaves too few samples to tell the noise beside its tone; the
// header's leader tones are measured instead.
constexpr double kShortestMeasuredSyncMs = 8;
constexpr double kLeaderHz = 1900;

// The stream from sample `origin` on as a recording made with a clock
// `ppm` off: window sample i is stream position origin + i / (1 + ppm 1e-6),
// interpolated by a windowed sinc of kTaps taps (Blackman window), at the
// nearest of kPhases fractional positions.
class ClockedWindow final : public SampleWindow {
 public:
  ClockedWindow(StreamBuffer& stream, std::int64_t origin, double ppm)
      : stream_(stream), origin_(origin), step_(1 / (1 + ppm * 1e-6)) {
    for (int p = 0; p < kPhases; ++p)
      for (int k = 0; k < kTaps; ++k) {
        const double x = k - (kTaps / 2 - 1) - static_cast<double>(p) / kPhases;  // distance from the position
        const double sinc = x == 0 ? 1 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
        const double w = 0.42 + 0.5 * std::cos(std::numbers::pi * x / (kTaps / 2)) +
                         0.08 * std::cos(2 * std::numbers::pi * x / (kTaps / 2));
        taps_[static_cast<std::size_t>(p * kTaps + k)] = static_cast<float>(sinc * w);
      }
  }
  const float* Samples(std::int64_t first, int count) override {
    out_.resize(static_cast<std::size_t>(count));
    const auto from = static_cast<std::int64_t>(std::floor(static_cast<double>(first) * step_)) - kTaps;
    const auto to = static_cast<std::int64_t>(std::ceil(static_cast<double>(first + count) * step_)) + kTaps;
    const float* x = stream_.Samples(origin_ + from, static_cast<int>(to - from));
    for (int i = 0; i < count; ++i) {
      const double position = static_cast<double>(first + i) * step_;
      double whole = std::floor(position);
      int phase = static_cast<int>(std::lround((position - whole) * kPhases));
      if (phase == kPhases) {
        whole += 1;
        phase = 0;
      }
      const auto base = static_cast<std::int64_t>(whole) - (kTaps / 2 - 1) - from;
      const float* h = &taps_[static_cast<std::size_t>(phase * kTaps)];
      float sum = 0;
      for (int k = 0; k < kTaps; ++k) sum += h[k] * x[base + k];
      out_[static_cast<std::size_t>(i)] = sum;
    }
    return out_.data();
  }
  int SampleRate() const override { return stream_.SampleRate(); }

 private:
  static constexpr int kTaps = 16, kPhases = 256;
  StreamBuffer& stream_;
  std::int64_t origin_;
  double step_;
  std::array<float, kTaps * kPhases> taps_{};
  std::vector<float> out_;
};

std::int64_t WindowOrigin(const ColourSide& side, int rateHz) {
  return std::max<std::int64_t>(0, side.from - static_cast<std::int64_t>(kLookBackSeconds * rateHz));
}

}  // namespace

colour::ColourReception ReceiveColourAt(StreamBuffer& stream, const colour::ColourMode& mode, const ColourSide& side,
                                        double clockPpm, const std::atomic<bool>& stop) {
  const int rate = stream.SampleRate();
  const std::int64_t origin = WindowOrigin(side, rate);
  const double stretch = 1 + clockPpm * 1e-6;  // window seconds a stream second
  // The picture's audio first, a second at a time, so that a stop asked on a
  // live input is heard.
  const auto last = side.from + static_cast<std::int64_t>(
                                     (colour::PictureSeconds(mode) / stretch + kReadPastEndSeconds) * rate);
  for (std::int64_t at = origin; at < last && !stop.load() && !stream.InputEnded(); at += rate)
    stream.Samples(at, static_cast<int>(std::min<std::int64_t>(rate, last - at)));
  colour::ColourOptions options;
  options.range = side.range;
  if (stop.load() || stream.InputEnded())
    options.endSample = static_cast<std::int64_t>(static_cast<double>(stream.End() - origin) * stretch);
  const double fromS = static_cast<double>(side.from - origin) / rate * stretch;
  const colour::ColourStart start =
      side.afterHeader ? colour::StartAfterHeader(mode, fromS) : colour::ColourStart{fromS, side.line};
  if (clockPpm == 0) {
    SegmentWindow window(stream, origin);
    return colour::ReceiveColour(window, mode, start, options);
  }
  ClockedWindow window(stream, origin, clockPpm);
  return colour::ReceiveColour(window, mode, start, options);
}

std::int64_t ColourEndSample(const colour::ColourReception& reception, const ColourSide& side, double clockPpm,
                             int rateHz) {
  const double streamS = reception.endSeconds / (1 + clockPpm * 1e-6);
  return WindowOrigin(side, rateHz) + static_cast<std::int64_t>(std::llround(streamS * rateHz));
}

Reception ReceivePicture(StreamBuffer& stream, const PictureMode& mode, std::int64_t cut, const ColourSide& side,
                         int clockPpm, const std::atomic<bool>& stop, double limitSeconds) {
  Reception reception;
  reception.clockPpm = clockPpm;
  if (mode.engineMode != 0) reception = ReceiveSegment(stream, cut, mode.engineMode, clockPpm, stop, limitSeconds);
  if (!mode.colour || side.from < 0) return reception;
  reception.colour = ReceiveColourAt(stream, *mode.colour, side, clockPpm, stop);
  const std::int64_t end = ColourEndSample(*reception.colour, side, clockPpm, stream.SampleRate());
  if (mode.engineMode != 0) {
    reception.endSample = std::max(reception.endSample, end);
    return reception;
  }
  reception.banks = PlaceLuminance(reception.colour->picture);
  reception.partial = reception.colour->partial;
  reception.endSample = end;
  reception.tuningHz = reception.colour->tuningHz;
  return reception;
}

PictureSyncs SyncsOf(StreamBuffer& stream, const PictureMode& mode, const Reception& picture, std::int64_t cut,
                     std::int64_t end, const ColourSide& side) {
  PictureSyncs syncs;
  if (mode.engineMode != 0 || !picture.colour) {
    syncs.scan = ScanSyncs(stream, cut, end, mode.syncSeconds);
    syncs.fit = FitClock(syncs.scan.syncEnds, mode.lineSeconds);
    return syncs;
  }
  constexpr int kFewestSyncs = 10;
  const colour::ColourReception& heard = *picture.colour;
  const colour::ColourMode& colourMode = *mode.colour;
  const int rate = stream.SampleRate();
  // Window seconds to seconds from the cut.
  const double stretch = 1 + picture.clockPpm * 1e-6;
  const double originS = static_cast<double>(WindowOrigin(side, rate) - cut) / rate;
  const int rowsPerLine = colourMode.form == colour::ColourForm::YChromaPaired ? 2 : 1;
  const int lines = heard.rowsReceived / rowsPerLine;
  const double lineS = heard.lineMs / 1000, syncS = colour::SyncMs(colourMode) / 1000;
  std::vector<std::pair<double, double>> pulses;
  for (int k = 0; k < lines; ++k) {
    const double startS = heard.endSeconds - (lines - k) * lineS + colour::SyncOffsetMs(colourMode) / 1000;
    const double from = originS + startS / stretch, to = originS + (startS + syncS) / stretch;
    pulses.emplace_back(from, to);
    syncs.scan.syncEnds.push_back(to);
  }
  if (colour::SyncMs(colourMode) >= kShortestMeasuredSyncMs || !side.afterHeader) {
    MeasurePulses(stream, cut, pulses, syncs.scan);
  } else {
    // Too short a pulse to tell the noise beside its tone: the header's two
    // leader tones, 1900 Hz 300 ms each, of the same transmission.
    const double stopS = static_cast<double>(side.from - cut) / rate;
    MeasurePulses(stream, cut, {{stopS - 0.910, stopS - 0.610}, {stopS - 0.600, stopS - 0.300}}, syncs.scan,
                  kLeaderHz);
  }
  syncs.fit.pulses = heard.syncsFound;
  syncs.fit.valid = heard.syncsFound >= kFewestSyncs && heard.lineMs > 0;
  // The receiver heard the audio `stretch` slower: the sender's line is
  // lineMs / stretch against the mode's.
  if (syncs.fit.valid) syncs.fit.ppm = (colour::LineMs(colourMode) / (heard.lineMs / stretch) - 1) * 1e6;
  return syncs;
}

std::unique_ptr<Banks> PlaceLuminance(const colour::ColourPicture& picture) {
  GreyPicture grey = BlankPicture(picture.width, picture.height, 0);
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      const colour::Rgb c = picture.At(x, y);
      grey.At(x, y) = Luminance(c.r, c.g, c.b);
    }
  auto banks = std::make_unique<Banks>();
  PlaceInSstvFrame(grey, *banks);
  return banks;
}

RgbImage ImageOf(const colour::ColourPicture& picture) { return RgbImage{picture.width, picture.height, picture.rgb}; }

std::optional<FskIdAfter> ReadFskIdAfter(StreamBuffer& stream, std::int64_t pictureEnd) {
  const int rate = stream.SampleRate();
  const std::int64_t origin = std::max<std::int64_t>(0, pictureEnd - static_cast<std::int64_t>(kLookBackSeconds * rate));
  SegmentWindow window(stream, origin);
  const double fromS = static_cast<double>(pictureEnd - origin) / rate - kFskIdEarlySeconds;
  const auto heard = colour::ReadFskId(window, fromS, colour::kFskIdSearchSeconds + kFskIdEarlySeconds);
  if (!heard) return std::nullopt;
  return FskIdAfter{heard->call, origin + static_cast<std::int64_t>(std::llround(heard->endSeconds * rate))};
}

}  // namespace quavel::monitor
