// The colour receiver (see colour_receiver.h). Two steps over one forward
// read of the audio: the frequency track and the sync gate's readings of
// the whole picture, then the line fit and a reading at every dot of every
// line, placed by the fit and the mode's row of parts.
#include "colour/colour_receiver.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "colour/colour_lines.h"
#include "colour/frequency_track.h"
#include "colour/line_sync.h"
#include "platform/dsp/offset_estimator.h"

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

// The line sync and the tone after it (at most 1 ms of it).
PulseShape ShapeOfSync(const ColourMode& mode) {
  constexpr double kMostAfterS = 1e-3;
  const auto parts = mode.Parts();
  PulseShape shape{.pulseS = SyncMs(mode) / 1000};
  for (std::size_t i = 0; i + 1 < parts.size(); ++i)
    if (parts[i].kind == PartKind::Tone && parts[i].toneHz == kSyncHz && parts[i + 1].kind == PartKind::Tone) {
      shape.afterHz = parts[i + 1].toneHz;
      shape.afterS = std::min(kMostAfterS, parts[i + 1].ms / 1000);
    }
  return shape;
}

// Whether the signal fades: the lines' mean powers spread over more than
// kFadedDb between the tenth and ninetieth percentile (steady noise leaves
// them within a few tenths of a dB; fading paths, by 6 dB and more even in
// the noise that fills the fades).
bool Faded(const AnalyticTrack& track, const ColourMode& mode, double startS, int firstLine) {
  constexpr double kFadedDb = 3;
  const double lineS = LineMs(mode) / 1000;
  std::vector<double> powers;
  for (int k = firstLine; k < mode.lines; ++k) {
    const double at = startS + (k - firstLine) * lineS;
    if (const double p = track.Power(at, at + lineS); p > 0) powers.push_back(p);
  }
  if (powers.size() < 10) return false;
  std::sort(powers.begin(), powers.end());
  const double low = powers[powers.size() / 10], high = powers[powers.size() * 9 / 10];
  return low <= 0 || 10 * std::log10(high / low) > kFadedDb;
}

// How a line is read at an SNR (of the mode's own band, referred to
// 2500 Hz): from fromDb up, through a band-pass at most halfWidthHz either side (0: the
// mode's own), each dot over spanDots of its time. Most of the dot on a
// clean signal; in noise a narrower band (fewer clicks) and a longer span,
// where less noise is worth more than a sharp edge.
struct ReadingForm {
  double fromDb, halfWidthHz, spanDots, spanMs;  // the span: spanDots of the dot, at least spanMs
};
constexpr std::array<ReadingForm, 3> kReadingForms{{{28, 0, 0.8, 0}, {20, 1500, 1.0, 0.3}, {-1e9, 1100, 1.0, 0.6}}};
constexpr double kSnrBandHz = 2500;

float Value(double hz) {
  return static_cast<float>(std::clamp((hz - kBlackHz) * 255 / (kWhiteHz - kBlackHz), 0.0, 255.0));
}

class LineReader {
 public:
  LineReader(const ColourMode& mode, const FrequencyTrack& track, const LineFit& fit, double scale)
      : mode_(mode), track_(track.Track()), fit_(fit), scale_(scale),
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
        return track_.MeanHz(at + 0.2 * ms, at + 0.8 * ms) > (kBlackHz + kWhiteHz) / 2;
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
          double centre = at + (j + 0.5) * dot;
          centre += fit_.OffsetAt(centre);
          out[static_cast<std::size_t>(j)] = Value(track.MeanHz(centre - half, centre + half));
        }
      }
      at += ms;
    }
    return values;
  }

  const ColourMode& mode_;
  const AnalyticTrack& track_;
  const LineFit& fit_;
  double scale_;
  double bandDb_;  // the mode's band against kSnrBandHz
  std::vector<std::optional<Fir>> bands_;  // per reading form; none: the track's own band
};

// The tuning measure, read kTuneAheadLines ahead of the track (from the
// header's last second on), or none where the offset is given. After the
// first kTuneAheadLines lines it reads kTuneAheadLines of every
// kTunePeriodLines (a slow drift wants no more, and the estimator costs half
// the track's time when it reads everything). A measure is followed while it
// moves less than kFollowHz from the last one taken: a drift moves it slowly;
// a jump is a dark picture area read as pulses (a receiver tuned 100 Hz low
// puts black 200 Hz above the sync tone, inside the estimator's search), and
// is passed by.
struct Tuning {
  static constexpr double kFollowHz = 10;
  static constexpr int kTunePeriodLines = 32;
  std::optional<OffsetMeter> meter;
  std::int64_t startSample = 0, aheadSamples = 0, periodSamples = 1, endSample = 0;
  std::optional<double> takenHz;  // the last measure taken
  double correctionHz = 0;        // its correction (the dead band applied)

  void ReadUpTo(SampleWindow& window, std::int64_t trackSample) {
    if (!meter) return;
    const std::int64_t to = std::min(trackSample + aheadSamples, endSample);
    while (meter->Next() < to) {
      const std::int64_t at = meter->Next();
      const std::int64_t phase = at < startSample + aheadSamples ? 0 : (at - startSample) % periodSamples;
      const std::int64_t blockStart = at - phase;
      if (phase < aheadSamples) {
        meter->ReadUpTo(window, std::min(to, std::max(blockStart + aheadSamples, startSample + aheadSamples)));
      } else {
        meter->SkipTo(std::min(to, blockStart + periodSamples));
      }
    }
    const std::optional<double> measured = meter->Estimator().OffsetHz();
    if (!measured || (takenHz && std::abs(*measured - *takenHz) > kFollowHz)) return;
    takenHz = measured;
    correctionHz = meter->Estimator().CorrectionHz();
  }
  double CorrectionHz(double given) const { return meter ? correctionHz : given; }
};

Tuning StartTuning(SampleWindow& window, const ColourMode& mode, const ColourStart& start, const ColourOptions& options,
                   std::int64_t beginSample, std::int64_t endSample) {
  constexpr double kHeaderS = 1.0;  // the header's leaders and bits, before line 0
  const int rate = window.SampleRate();
  Tuning tuning;
  if (options.offsetHz) return tuning;
  const auto from = static_cast<std::int64_t>(std::max(0.0, start.seconds - kHeaderS) * rate);
  const double lineSamples = LineMs(mode) / 1000 * rate;
  tuning.meter.emplace(rate, from);
  tuning.startSample = static_cast<std::int64_t>(start.seconds * rate);
  tuning.aheadSamples = static_cast<std::int64_t>(kTuneAheadLines * lineSamples);
  tuning.periodSamples = static_cast<std::int64_t>(Tuning::kTunePeriodLines * lineSamples);
  tuning.endSample = endSample;
  tuning.ReadUpTo(window, std::max(beginSample, from));
  return tuning;
}

// The audio read once, forward, over [beginS, endS]: the track (its tuning
// following the measure), and the gate's readings behind it; then the line
// fit through the pulses.
LineFit ReadAndFit(SampleWindow& window, const ColourMode& mode, const ColourStart& start, int firstLine,
                   FrequencyTrack& track, Tuning& tuning, double beginS, double endS) {
  const int rate = window.SampleRate();
  const double endOffsetS = (SyncOffsetMs(mode) + SyncMs(mode)) / 1000;
  SyncReader syncs(rate, beginS,
                   {.firstEndS = start.seconds + endOffsetS, .lineS = LineMs(mode) / 1000, .pulseS = SyncMs(mode) / 1000});
  const std::int64_t endSample = static_cast<std::int64_t>(std::ceil(endS * rate)) + 1;
  constexpr std::int64_t kChunk = 4096;
  for (std::int64_t s = track.ReadSoFar(); s < endSample; s += kChunk) {
    tuning.ReadUpTo(window, s + kChunk);
    track.SetOffsetHz(tuning.CorrectionHz(track.OffsetHz()));
    track.ReadUpTo(s + kChunk, window);
    syncs.ReadUpTo(static_cast<double>(s + kChunk - syncs.LookaheadSamples()) / rate, window);
  }
  syncs.ReadUpTo(endS, window);

  std::vector<PulseEnd> ends = syncs.Ends();
  const double afterHz = ToneAfterSync(mode);
  const PulseShape shape = ShapeOfSync(mode);
  for (PulseEnd& e : ends) {
    e.matchedS = PlacePulse(track.Track(), e.endS, shape);
    e.endS = PlaceEnd(track.Track(), e.endS, afterHz);
  }
  // A line's own pulse moves it only on a fading signal, and where a tone
  // after the pulse lets the whole pulse be matched.
  const bool ownLines = shape.afterHz > 0 && Faded(track.Track(), mode, start.seconds, firstLine);
  return FitLines(ends, mode, start.seconds, firstLine, ownLines);
}

// Robot 12 and 36: 1 when the separators say the lines the count calls
// even carry B-Y (a majority of them), else 0.
int OddParity(const ColourMode& mode, const LineReader& reader, const LineFit& fit, int firstLine, int lastLine) {
  if (mode.form != ColourForm::YChromaAlternate) return 0;
  int votes = 0;
  for (int k = firstLine; k <= lastLine; ++k) votes += reader.SeparatorOdd(fit.StartOf(k)) == (k % 2 == 1) ? 1 : -1;
  return votes >= 0 ? 0 : 1;
}

}  // namespace

ColourReception ReceiveColour(SampleWindow& window, const ColourMode& mode, const ColourStart& start,
                              const ColourOptions& options) {
  const int rate = window.SampleRate();
  const double lineS = LineMs(mode) / 1000;
  const int firstLine = std::clamp(start.line, 0, mode.lines - 1);
  const double beginS = std::max(0.0, start.seconds - kLeadS);
  double endS = start.seconds + (mode.lines - firstLine) * lineS * (1 + kTailShare) + kTailS;
  if (options.endSample >= 0) endS = std::min(endS, static_cast<double>(options.endSample) / rate);
  const auto beginSample = static_cast<std::int64_t>(beginS * rate);
  const std::int64_t endSample = static_cast<std::int64_t>(std::ceil(endS * rate)) + 1;
  Tuning tuning = StartTuning(window, mode, start, options, beginSample, endSample);
  FrequencyTrack track(rate, DesignTrack(rate, FinestDotMs(mode)), beginSample, endSample,
                       tuning.CorrectionHz(options.offsetHz.value_or(0)));
  const LineFit fit = ReadAndFit(window, mode, start, firstLine, track, tuning, beginS, endS);

  ColourReception reception;
  reception.lineMs = fit.lineS * 1000;
  reception.syncsFound = fit.syncs;
  reception.tuningHz = track.OffsetHz();
  int lastLine = firstLine - 1;
  while (lastLine + 1 < mode.lines && fit.StartOf(lastLine + 1) + fit.lineS <= endS + 1e-9) ++lastLine;
  reception.partial = lastLine + 1 < mode.lines;
  const LineReader reader(mode, track, fit, fit.lineS / lineS);
  const int parity = OddParity(mode, reader, fit, firstLine, lastLine);
  std::vector<LineValues> lines(static_cast<std::size_t>(mode.lines));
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
