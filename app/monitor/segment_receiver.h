// Receiving one picture: the engine's receive routine for its choice, run on
// the simulated interface over the input from a cut on, exactly as the
// operator program runs it on a recording cut there; and the measurements
// taken from the same audio afterwards (line sync times, clock error, level).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "app/monitor/stream_buffer.h"
#include "colour/colour_receiver.h"
#include "platform/banks.h"
#include "platform/device_time.h"

namespace quavel::monitor {

struct Reception {
  std::unique_ptr<Banks> banks;  // the picture: SSTV frame, or fax plane
  std::optional<colour::ColourReception> colour;  // a colour mode's picture in colour
  std::int64_t endSample = 0;    // where the routine stopped, in the stream
  bool partial = false;          // stopped by the input's end or a stop request
  int clockPpm = 0;              // interface clock setting it ran with
  double tuningHz = 0;           // the tuning offset the converter took out at its end (0: none)
};

// Runs engine mode `engineMode` with the stream's sample `cut` as the
// recording's first sample and the interface clock `clockPpm` off nominal.
// The routine gets a "q" once the input has ended, `stop` is set, or it has
// run `limitSeconds` (a header heard in noise, then a silent stream, must not
// hold the monitor for ever).
Reception ReceiveSegment(StreamBuffer& stream, std::int64_t cut, std::uint8_t engineMode, int clockPpm,
                         const std::atomic<bool>& stop, double limitSeconds);

// How long the receive routine runs before the segment's first sample: the
// segment starts as a recording does in the operator program, on the first
// instant after the routine's start at which sample and clock grids are in
// phase (0.32 s at 11025 and 44100 Hz, 64 ms at 8000 and 48000 Hz).
DeviceTime TapeLead(int rateHz);

struct SyncScan {
  std::vector<double> syncEnds;  // seconds from the cut at which each line sync ends
  // Inside the sync pulses (their ends left out), from each pulse's spectrum:
  // the summed power of its tone, and of its noise density (per Hz) beside
  // the tone within kSnrNoiseFromHz..kSnrNoiseToHz, over `pulses` pulses.
  double tonePower = 0;
  double noiseDensity = 0;
  int pulses = 0;
};

// The bandwidth an SNR is stated over, and the part of the audio band in
// which the noise beside the sync tone is measured.
inline constexpr double kSnrBandHz = 2500;
inline constexpr double kSnrNoiseFromHz = 300, kSnrNoiseToHz = 2800;

// Finds the line syncs (1200 Hz pulses of about `syncSeconds`) in the stream
// from `cut` to `end`, reading the converter's discriminator every 128 us.
SyncScan ScanSyncs(StreamBuffer& stream, std::int64_t cut, std::int64_t end, double syncSeconds);

struct ClockFit {
  bool valid = false;
  double ppm = 0;         // the sender's clock, parts per million fast (+) or slow (-)
  int pulses = 0;         // syncs the fit rests on
  double residualMs = 0;  // rms distance of those syncs from the fitted line
};

// Adds the level inside each of the steady tones `runs` (first and last
// reading, seconds from `cut`; their ends left out) of `toneHz` to `scan`,
// as ScanSyncs measures the sync pulses it finds.
void MeasurePulses(StreamBuffer& stream, std::int64_t cut, const std::vector<std::pair<double, double>>& runs,
                   SyncScan& scan, double toneHz = 1200);

// Least-squares line through the sync times against their line numbers
// (nominal period `lineSeconds`), dropping syncs more than 1.5 ms off it.
ClockFit FitClock(const std::vector<double>& syncEnds, double lineSeconds);

// In-band signal-to-noise ratio in dB: the sync tone's power against the
// noise in kSnrBandHz, its density measured in the audio band beside the
// tone. The same from any sample rate, and whatever lies outside the band
// (a sound server's resampling, a receiver's filter). -60 dB without sync
// pulses, +60 dB at most.
double SnrDb(const SyncScan& scan);

}  // namespace quavel::monitor
