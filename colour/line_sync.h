// The line syncs of a colour picture and the sender's line timing fitted
// from them. The syncs are read as the operator program's converter reads
// them: its discriminator every clock period, the robust sync gate deciding
// each reading (so a pulse a fade hides is filled in from the gate's line
// timing); each pulse's end is then placed to a fraction of a sample on the
// frequency track. A straight line through the ends against their line
// numbers gives the first line's start and the sender's line period (its
// slant); syncs off that line (noise, a lost pulse) do not move it.
#pragma once

#include <cstdint>
#include <vector>

#include "colour/colour_modes.h"
#include "colour/frequency_track.h"
#include "platform/device_time.h"
#include "platform/dsp/discriminator.h"

namespace quavel::colour {

// The ends of the runs of sync readings, in seconds from the window's
// sample 0. Readings are taken around the pulses the line comb expects
// (from the nominal timing, then from the latest pulse that fits it), and
// everywhere while no pulse has fitted for a few lines.
struct SyncComb {
  double firstEndS = 0;  // where a pulse is expected to end
  double lineS = 0;
  double pulseS = 0;
};

struct PulseEnd {
  double endS = 0;
  double matchedS = 0;  // the same end where the whole pulse matches best (PlacePulse)
};

class SyncReader {
 public:
  SyncReader(int sampleRateHz, double fromS, const SyncComb& comb);
  // Readings up to `toS`.
  void ReadUpTo(double toS, SampleWindow& audio);
  // Input samples beyond a reading's instant that it reads.
  std::int64_t LookaheadSamples() const { return converter_.LookaheadSamples(); }
  const std::vector<PulseEnd>& Ends() const { return ends_; }

 private:
  // The next instant from t on that lies around an expected pulse.
  DeviceTime NextAround(DeviceTime t) const;
  void Note(double endS);

  Discriminator converter_;
  SyncComb comb_;
  double anchorS_;  // an end on the comb
  DeviceTime next_;
  std::int64_t runStartNs_ = -1;  // the first low reading of the run under way
  std::int64_t lastLowNs_ = -1;
  std::vector<PulseEnd> ends_;
};

// A pulse's end placed where the frequency track rises through half-way
// from sync to the tone after it (`afterHz`; 0: a scan follows, its first
// level measured), nearest the gate's end (the first high reading at
// `gateEndS`); the gate's own end when the track does not cross there.
double PlaceEnd(const AnalyticTrack& track, double gateEndS, double afterHz);

// What a line sync looks like: the pulse, and the tone after it (none for
// a scan).
struct PulseShape {
  double pulseS = 0;
  double afterHz = 0, afterS = 0;
};

// A pulse's end near the gate's, to a track step, where a pulse of the
// shape fits the frequency track best: the whole pulse weighs in, so noise
// moves it little, but what lies beside the pulse may move all ends alike
// (so it serves the lines' offsets from each other, not their place).
double PlacePulse(const AnalyticTrack& track, double gateEndS, const PulseShape& shape);

struct LineFit {
  double firstStartS = 0;  // where line `line` begins
  int line = 0;
  double lineS = 0;        // the sender's line period
  int syncs = 0;           // the pulse ends on the fitted line
  // Each line's own pulse against the fitted line (0 where none lies near
  // the fit or it lies within kSteadyS; none on a steady signal): a second
  // path that takes over in a fade moves sync and picture alike.
  std::vector<double> ownOffsetS;
  double firstEndS = 0;  // the fitted end of line `line`'s pulse

  double StartOf(int k) const { return firstStartS + (k - line) * lineS; }
  // The offset at instant t: from the pulse ends either side of it.
  double OffsetAt(double t) const;
};

// The fit through `ends` of a picture whose line start.line begins near
// startS; the nominal timing where too few ends fit. ownLines: the lines'
// own offsets too (a faded signal, where a second path may take over).
LineFit FitLines(const std::vector<PulseEnd>& ends, const ColourMode& mode, double startS, int startLine,
                 bool ownLines);

}  // namespace quavel::colour
