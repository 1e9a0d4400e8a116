// The colour receiver (see colour_receiver.h). Two steps over one forward
// read of the audio: the frequency track and the sync gate's readings of
// the whole picture, then the line fit and a reading at every dot of every
// line, placed by the fit and the mode's row of parts.
#include "colour/colour_receiver.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "colour/colour_lines.h"
#include "colour/frequency_track.h"
#include "colour/line_sync.h"

namespace quavel::colour {
namespace {

constexpr double kLeadS = 0.05;         // read before the start: the gate settles on the header's end
constexpr double kTailS = 0.1;          // read past the nominal end: a slow sender's last line
constexpr double kTailShare = 0.003;    // and this share of the picture's time

// The finest dot of the mode's scans, in ms.
double FinestDotMs(const ColourMode& mode) {
  double dot = 1e9;
  for (const LinePart& part : mode.Parts())
    if (part.kind == PartKind::Scan) dot = std::min(dot, part.ms / part.dots);
  return dot;
}

// The tone that follows the line sync; 0 when a scan does.
double ToneAfterSync(const ColourMode& mode) {
  const auto parts = mode.Parts();
  for (std::size_t i = 0; i + 1 < parts.size(); ++i)
    if (parts[i].kind == PartKind::Tone && parts[i].toneHz == kSyncHz)
      return parts[i + 1].kind == PartKind::Tone ? parts[i + 1].toneHz : 0;
  return 0;
}

// How a line is read at an SNR (of the mode's own band, referred to
// 2500 Hz): from fromDb up, through a band-pass at most halfWidthHz either side (0: the
// mode's own), each dot over spanDots of its time. Most of the dot on a
// clean signal; in noise a narrower band (fewer clicks) and a longer span,
// where less noise is worth more than a sharp edge.
struct ReadingForm {
  double fromDb, halfWidthHz, spanDots, spanMs;  // the span: spanDots of the dot, at least spanMs
};
constexpr std::array<ReadingForm, 3> kReadingForms{{{28, 0, 0.8, 0}, {20, 1500, 1.0, 0.3}, {-1e9, 950, 1.0, 0.6}}};
constexpr double kSnrBandHz = 2500;

float Value(double hz, double offsetHz) {
  return static_cast<float>(std::clamp((hz - offsetHz - kBlackHz) * 255 / (kWhiteHz - kBlackHz), 0.0, 255.0));
}

class LineReader {
 public:
  LineReader(const ColourMode& mode, const FrequencyTrack& track, double scale, double offsetHz)
      : mode_(mode), track_(track.Track()), scale_(scale), offsetHz_(offsetHz),
        bandDb_(10 * std::log10(2 * track.Design().halfWidthHz / kSnrBandHz)) {
    const TrackDesign& d = track.Design();
    for (const ReadingForm& form : kReadingForms)
      bands_.push_back(form.halfWidthHz > 0 && form.halfWidthHz < d.halfWidthHz
                           ? std::optional<Fir>(BandPassAround(d.rateHz, form.halfWidthHz, d.transitionHz))
                           : std::nullopt);
  }

  // The separator's frequency says B-Y (2300 Hz) follows, or R-Y (1500 Hz).
  bool SeparatorOdd(double lineStartS) const {
    double at = lineStartS;
    for (const LinePart& part : mode_.Parts()) {
      const double ms = part.ms * scale_ / 1000;
      if (part.kind == PartKind::Separator)
        return track_.MeanHz(at + 0.2 * ms, at + 0.8 * ms) - offsetHz_ > (kBlackHz + kWhiteHz) / 2;
      at += ms;
    }
    return false;
  }

  LineValues Read(double lineStartS, bool odd) const {
    const double lineS = LineMs(mode_) * scale_ / 1000;
    const double db = 10 * std::log10(std::max(track_.Snr(lineStartS, lineStartS + lineS), 1e-3)) + bandDb_;
    std::size_t f = 0;
    while (db < kReadingForms[f].fromDb) ++f;
    if (!bands_[f]) return ReadFrom(track_, lineStartS, odd, kReadingForms[f]);
    constexpr double kMarginS = 5e-3;
    return ReadFrom(track_.Through(*bands_[f], lineStartS - kMarginS, lineStartS + lineS + kMarginS), lineStartS, odd,
                    kReadingForms[f]);
  }

 private:
  LineValues ReadFrom(const AnalyticTrack& track, double lineStartS, bool odd, const ReadingForm& form) const {
    LineValues values;
    values.received = true;
    values.odd = odd;
    double at = lineStartS;
    for (const LinePart& part : mode_.Parts()) {
      const double ms = part.ms * scale_ / 1000;
      if (part.kind == PartKind::Scan) {
        Channel c = part.channel;
        if (c == Channel::Chroma) c = odd ? Channel::BY : Channel::RY;
        std::vector<float>& out = values.channel[static_cast<std::size_t>(c)];
        const double dot = ms / part.dots, half = std::max(form.spanDots * dot, form.spanMs / 1000) / 2;
        out.resize(static_cast<std::size_t>(part.dots));
        for (int j = 0; j < part.dots; ++j) {
          const double centre = at + (j + 0.5) * dot;
          out[static_cast<std::size_t>(j)] = Value(track.MeanHz(centre - half, centre + half), offsetHz_);
        }
      }
      at += ms;
    }
    return values;
  }

  const ColourMode& mode_;
  const AnalyticTrack& track_;
  double scale_, offsetHz_;
  double bandDb_;  // the mode's band against kSnrBandHz
  std::vector<std::optional<Fir>> bands_;  // per reading form; none: the track's own band
};

}  // namespace

ColourReception ReceiveColour(SampleWindow& window, const ColourMode& mode, const ColourStart& start,
                              const ColourOptions& options) {
  const int rate = window.SampleRate();
  const double lineS = LineMs(mode) / 1000;
  const int firstLine = std::clamp(start.line, 0, mode.lines - 1);
  const double pictureS = (mode.lines - firstLine) * lineS;
  const double beginS = std::max(0.0, start.seconds - kLeadS);
  double endS = start.seconds + pictureS * (1 + kTailShare) + kTailS;
  if (options.endSample >= 0) endS = std::min(endS, static_cast<double>(options.endSample) / rate);

  // The audio read once, forward: the track, and the gate's readings behind it.
  FrequencyTrack track(rate, DesignTrack(rate, FinestDotMs(mode)), static_cast<std::int64_t>(beginS * rate),
                       static_cast<std::int64_t>(std::ceil(endS * rate)) + 1);
  const double endOffsetS = (SyncOffsetMs(mode) + SyncMs(mode)) / 1000;
  SyncReader syncs(rate, beginS, {.firstEndS = start.seconds + endOffsetS, .lineS = lineS, .pulseS = SyncMs(mode) / 1000});
  const std::int64_t endSample = static_cast<std::int64_t>(std::ceil(endS * rate)) + 1;
  constexpr std::int64_t kChunk = 4096;
  for (std::int64_t s = track.ReadSoFar(); s < endSample; s += kChunk) {
    track.ReadUpTo(s + kChunk, window);
    syncs.ReadUpTo(static_cast<double>(s + kChunk - syncs.LookaheadSamples()) / rate, window);
  }
  syncs.ReadUpTo(endS, window);

  std::vector<double> ends;
  const double afterHz = ToneAfterSync(mode);
  for (const double e : syncs.Ends()) ends.push_back(PlaceEnd(track.Track(), e, afterHz));
  const LineFit fit = FitLines(ends, mode, start.seconds, firstLine);

  ColourReception reception;
  reception.lineMs = fit.lineS * 1000;
  reception.syncsFound = fit.syncs;
  const LineReader reader(mode, track, fit.lineS / lineS, options.offsetHz);
  // Robot 12 and 36: the separators vote which lines carry B-Y.
  int votesOdd = 0;
  std::vector<bool> separators(static_cast<std::size_t>(mode.lines), false);
  std::vector<LineValues> lines(static_cast<std::size_t>(mode.lines));
  int lastLine = firstLine - 1;
  for (int k = firstLine; k < mode.lines; ++k) {
    if (fit.StartOf(k) + fit.lineS > endS + 1e-9) {
      reception.partial = true;
      break;
    }
    lastLine = k;
    if (mode.form == ColourForm::YChromaAlternate) {
      separators[static_cast<std::size_t>(k)] = reader.SeparatorOdd(fit.StartOf(k));
      votesOdd += separators[static_cast<std::size_t>(k)] == (k % 2 == 1) ? 1 : -1;
    }
  }
  const int parity = votesOdd >= 0 ? 0 : 1;
  for (int k = firstLine; k <= lastLine; ++k)
    lines[static_cast<std::size_t>(k)] = reader.Read(fit.StartOf(k), (k + parity) % 2 == 1);

  reception.picture = AssemblePicture(mode, lines, options.range);
  const int rowsPerLine = mode.form == ColourForm::YChromaPaired ? 2 : 1;
  reception.firstRow = firstLine * rowsPerLine;
  reception.rowsReceived = (lastLine - firstLine + 1) * rowsPerLine;
  reception.endSeconds = fit.StartOf(std::max(lastLine, firstLine)) + fit.lineS;
  return reception;
}

}  // namespace quavel::colour
