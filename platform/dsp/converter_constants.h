// The converter's tunable constants, all in one place. Units are in the
// names: Hz, seconds (S), the interface clock's periods (Periods: the
// receivers take one reading per period), dB of in-band signal-to-noise
// power, converter values 0..255; ratios and coherences have none.
#pragma once

#include <cmath>
#include <cstdint>

#include "platform/device_time.h"

namespace quavel {

// ---- the chain: band-pass, lag product, video filter, value map
inline constexpr double kDiscriminatorCentreHz = 1900.0;
inline constexpr double kBandPassCutoffHz = 1800.0;      // prototype's 6 dB cut-off, from the centre
inline constexpr double kBandPassTransitionHz = 2400.0;  // 600..3000 Hz from the centre
inline constexpr double kHighestToneHz = 2300.0;         // white: the stop band holds the images up to it
inline constexpr float kBandPassStopDb = 50.0f;          // holds the images; the video filter does the rest
inline constexpr double kMinDecimatedRateHz = 11025.0;   // lag products resolve |f - centre| to 1378 Hz
inline constexpr int kLagSteps = 4;                      // decimated samples between a product's ends
inline constexpr double kLagResolveHz = 1000.0;          // fewer steps where 4 resolve less (below 8000 Hz)
inline constexpr double kVideoSpanS = 1.17e-3;           // base span of the parabolic video weight
inline constexpr double kVideoSpanMaxS = 2.2e-3;         // longest span, in the deepest noise
inline constexpr int kVideoBanks = 6;                    // spans from base to longest, equal ratios
inline constexpr double kFullSpanSnrDb = 30.0;           // the base span from here up
inline constexpr double kSnrWindowS = 6.0e-3;            // the envelope SNR's window around a reading
inline constexpr double kSilenceAmplitude = 0.002;       // peak, of full scale: below reads 0 (no signal)
inline constexpr std::uint8_t kSyncLimit = 16;           // the receivers' sync limit: below is sync

// ---- the sync gate's windows (products summed around a reading)
inline constexpr double kSyncBehindS = 1.5e-3;      // steady sync behind a reading
inline constexpr double kSyncAheadS = 2.0e-3;       // sync ahead; the narrow-band detector's window
inline constexpr double kSyncStartAheadS = 1.0e-3;  // picture ahead of a pulse's start
inline constexpr double kHeaderBitAheadS = 3.0e-3;  // a header bit ahead (inside the look-ahead)
inline constexpr double kPulseEndBehindS = 4.0e-3;  // the pulse behind, to locate its end
inline constexpr double kPulseEndAheadS = 3.0e-3;   // and ahead (inside the look-ahead)

// ---- the sync gate's tones and thresholds
inline constexpr double kSyncToneHz = 1200.0;
inline constexpr double kSyncToneLimitHz = 1250.0;    // below: sync (half-way to the header's 1300 Hz)
// Products pointing less than half a turn on from a tone of this frequency
// sum to a window above kSyncToneLimitHz, whatever their magnitudes: such a
// window needs no sum to tell it is no sync.
inline constexpr double kPictureArcFromHz = kSyncToneLimitHz + 20.0;
inline constexpr double kHeaderToneLimitHz = 1320.0;  // steady tone from the sync limit to here: a header bit
inline constexpr double kHeaderBitLimitHz = 1400.0;   // the 3 ms header window's limit, below black
inline constexpr double kHeaderToneCoherence = 0.95;
inline constexpr double kSyncSteadyCoherence = 0.6;
inline constexpr double kSyncToneHoldRatio = 0.45;  // detector: sync against the strongest picture tone
inline constexpr double kSyncToneEndRatio = 0.2;
inline constexpr double kMixedToneRatio = 0.3;   // a black tone alone gives 0.25
inline constexpr std::uint8_t kMixedLimit = 40;  // 1389 Hz
inline constexpr double kSyncCleanSnrDb = 7.5;
inline constexpr double kSyncSteadySnrDb = 20.0;
inline constexpr double kMissingPulseSnrDb = 3.0;
inline constexpr double kStrayStartSnrDb = 10.0;
// The same as power ratios.
inline const double kSyncCleanSnr = std::pow(10.0, kSyncCleanSnrDb / 10);
inline const double kSyncSteadySnr = std::pow(10.0, kSyncSteadySnrDb / 10);
inline const double kMissingPulseSnr = std::pow(10.0, kMissingPulseSnrDb / 10);
inline const double kStrayStartSnr = std::pow(10.0, kStrayStartSnrDb / 10);

// ---- the sync gate's times
inline constexpr double kSyncBurstHoldS = 1.5e-3;      // a burst after steady sync still holds
inline constexpr double kStrayStartMarginS = 3.0e-3;   // before the expected pulse's start
inline constexpr double kAfterLowPeriods = 1.5;        // a reading this soon after a low one follows it
inline constexpr double kPulseEndMarginPeriods = 2.5;  // a located end this far ahead holds the pulse
inline constexpr double kHoldPastEndPeriods = 2;       // the line timing's own tolerance
inline constexpr int kClickNearPeriods = 2;            // a click's neighbours from this far on
inline constexpr double kTimedPulsePeriods = 4;        // shortest run of low readings the line timing notes
inline constexpr double kStrayAfterEndPeriods = 2;     // a start this far past the expected end is stray
inline constexpr double kFillFromPeriods = 1;          // a hidden pulse filled from its usual start plus this
inline constexpr double kFillToPeriods = 1.5;          // to this before its predicted end
inline constexpr double kOwnPulsePeriods = 3;          // an own low reading this far before the start: no fill

// The interface clock's period in seconds.
inline constexpr double kClockPeriodS = static_cast<double>(kClockPeriod.Nanoseconds()) * 1e-9;

// Whole nanoseconds of a time in seconds.
constexpr std::int64_t NanosecondsOf(double seconds) { return static_cast<std::int64_t>(seconds * 1e9 + 0.5); }
// Nanoseconds of a number of clock periods (exact for halves).
constexpr std::int64_t PeriodsNs(double periods) {
  return static_cast<std::int64_t>(periods * static_cast<double>(kClockPeriod.Nanoseconds()));
}

}  // namespace quavel
