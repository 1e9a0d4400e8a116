// The converter's frequency discriminator: a band-limited estimate of the
// frequency of the received audio around each strobe instant, computed
// lazily at the strobe instants only.
//
//   1. Complex band-pass around 1900 Hz (Kaiser low-pass prototype shifted up,
//      6 dB cut-off +-1800 Hz, transition 600..3000 Hz from the centre, 50 dB
//      stop band: passes 1100..2700 Hz within 0.5 dB; the negative-frequency
//      image of a tone at f lies 1900 + f Hz off the centre, so from 1100 Hz
//      up every image falls in the stop band: at 11025 Hz, where the design
//      has 13 taps, 36 dB down for 1100 Hz, 43 dB for 1200 Hz and 50 dB from
//      1500 Hz on; 50 dB at 44100 and 48000 Hz), evaluated only at every
//      D-th input sample (decimated rate 11025..22050 Hz, or the input rate
//      below 11025 Hz).
//   2. Lag products z[i] conj(z[i - kLagSteps]) turned back by the centre's
//      own phase step: the angle of one is the phase advance of (f - centre)
//      over the lag (about 0.36 ms).
//   3. Video filter: the products summed with a parabolic weight over
//      kVideoSpanS centred on the strobe (a polyphase bank, so the sum sits on
//      the exact instant; the simulated device looks a little ahead in the
//      audio, so readings carry no filter delay), and the frequency taken
//      from the angle of that sum. Parabolic weights on phase steps are the
//      minimum-variance estimate of a constant frequency in white noise over
//      a given span, and the angle of the sum weighs every step by its
//      magnitude, so samples that noise has nearly cancelled count little
//      (no clicks).
//   4. value = clamp(round(65 + 0.225 (f - 1500 Hz)), 0, 255); 0 while the
//      in-band level is below kSilenceAmplitude (no signal).
//   5. On received audio (not the noise-free loopback), with the in-band
//      signal-to-noise ratio estimated over kSnrWindowS from the moments of
//      the band-pass envelope (which the picture's own frequency changes
//      leave steady):
//      - sync hold: inside a sync pulse a reading does not rise to 16 (the
//        receivers' sync limit) until the pulse has ended; a lone reading
//        below 16 in the picture does not start one (see kSyncToneLimitHz);
//      - picture readings (16 and up) take a longer video span as the noise
//        grows (kVideoSpanMaxS), over which each product counts by the
//        square root of its magnitude (see kVideoSpanMaxS). Sync and
//        picture are always told apart on the base span's reading, so pulse
//        edges stay where it puts them.
//      Steady tones and noiseless signals read exactly as in 1 to 4: no
//      rule here changes a reading of a clean signal, and nothing follows
//      the received frequency (the tune meter shows the true tone).
//
// Noise against edge sharpness: the span sets both. The receivers take one
// reading per 512 us clock period and need steady tones read cleanly in
// noise (10 dB SNR over the full band of 11025 Hz audio: about 96% of fax
// pixels within one grey level on the base span alone, 99.8% with the span
// adapting) more than they need a pixel edge finished within exactly one
// period. With the base span the whole response spans about 0.8 ms either
// side of the strobe: one period before or after a black-to-white step a
// reading is within 4 converter values of its level (2.4% of the swing),
// from 1.5 periods on within 1. In noise the span is longer: with the
// longest (2.2 ms, at 5 dB SNR over the full band) the mean reading 1.5
// periods from a black-to-white step is within 10 values of its level, and
// from 2 periods on within 2 (the noise's own bias).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/device_time.h"
#include "platform/dsp/line_pulse_timing.h"
#include "platform/dsp/sample_window.h"

namespace quavel {

// Converter value of a steady frequency in Hz (no silence rule).
std::uint8_t ConverterValueForFrequency(double frequencyHz);

inline constexpr double kDiscriminatorCentreHz = 1900.0;
// Span of the video filter's parabolic weight. With the lag's own averaging
// the response to the frequency is -6 dB at 640 Hz, -20 dB at 1.04 kHz and
// at most -24 dB from 1.1 kHz on; a step settles to 2.4% within 512 us
// either side and to 0.3% within 768 us (the band-pass adds its own 0.3 ms).
// The frequency noise falls as span^-1.5: longer spans are quieter but
// settle later.
inline constexpr double kVideoSpanS = 1.17e-3;
// The span adapts to the in-band signal-to-noise ratio (measured over
// kSnrWindowS around the strobe from the envelope's moments): kVideoSpanS
// from kFullSpanSnrDb up, longer as the SNR falls (times SNR^-1/5, in
// kVideoBanks steps), at most kVideoSpanMaxS, also in a deep fade and on
// noise alone (white noise smoothed so passes for a fax start signal, by the
// receivers' count of light-to-dark changes, in 2 to 3% of the count's
// windows; with the base span, in 26 to 28%). Longer spans blur the fax
// start signal's 4-period light and dark runs: over a second path 2 ms late
// at 5 and 8 dB SNR the receivers' count passes in 48 and 51% of its windows
// at 2.2 ms, 36 and 38% at 2.4 ms, and the fax start on the reception
// benchmark's "poor" recordings is lost from 2.8 ms on. (2 ms: 64 and 59%;
// 2.2 ms gives fax on "poor" 0.2 dB more.)
// On the longer spans each product counts by the square root of its
// magnitude, not by the magnitude itself. Two paths carrying different
// tones (a second path 2 ms late carries the fax start signal's other half
// cycle) make the magnitude-weighted sum read the power-weighted mean of
// the two tones, which sits near the light one whenever the late path is
// not much weaker: dark runs of the start signal then read light and the
// receivers' count of light-to-dark changes falls short. Counting each
// product by its direction alone follows the stronger tone (the mean
// phase advance of two tones is the stronger one's) but lets the products
// that noise has nearly cancelled count fully; the square root lies
// between. Measured on the reception benchmark's fax recordings (three
// seeds, 8 window phases each): on "poor" 18 to 43% of the start signal's
// count windows pass with the square root, 15 to 32% with the magnitude;
// pictures in noise 0.1 to 0.9 dB cleaner, none worse.
inline constexpr double kVideoSpanMaxS = 2.2e-3;
inline constexpr int kVideoBanks = 6;
inline constexpr double kFullSpanSnrDb = 30.0;
inline constexpr double kSnrWindowS = 6.0e-3;
// Decimated samples between the two ends of a lag product.
inline constexpr int kLagSteps = 4;
// Peak amplitude (of full scale 1.0) below which the input counts as no signal
// (about -54 dBFS).
inline constexpr double kSilenceAmplitude = 0.002;

struct DiscriminatorReading {
  double frequencyHz = 0;
  double amplitude = 0;  // peak amplitude of the in-band signal, of full scale
};

// Sync hold (16 is the receivers' sync limit). The windows below sum the
// lag products' directions (each product counts by its angle alone, so a
// burst of noise cannot outweigh the tone around it); a window reads "sync"
// when its frequency is below kSyncToneLimitHz, half-way between the sync
// tone (1200 Hz) and the header's 1300 Hz bits, and "steady" when its
// coherence (length of the sum against the count) is kSyncSteadyCoherence
// or more.
//  - A reading of 16 or more reads 15 when it follows sync (the last
//    reading, at most 1.5 clock periods before, was below 16, or the last
//    kSyncBehindS hold a steady sync tone) and
//      the next kSyncAheadS read sync (the pulse goes on), or
//      a steady sync tone lies behind, or did within kSyncBurstHold after a
//      low reading, and the next kSyncAheadS hold no clean tone: an envelope
//      SNR below kSyncCleanSnrDb, or below kSyncSteadySnrDb with the
//      directions unsteady (a burst of noise, a fade), or
//      one of the next two clock periods would still read below 16 (the
//      pulse is ending, or a lone reading inside a noisy pulse rose).
//  - A reading below 16 after one of 16 or more, with no sync behind it,
//    starts a pulse only when the next kSyncStartAheadS hold no steady
//    picture tone and one of the next two periods reads below 16 as well;
//    otherwise it reads as picture (see the last rule).
//  - No pulse starts (neither by a reading below 16 nor by a hold right
//    after one of 16 or more) where the next kHeaderBitAheadS hold a steady
//    header bit: coherence from kHeaderToneCoherence, kSyncToneLimitHz to
//    kHeaderBitLimitHz. A 1300 Hz bit reads 20, so in a fade noise takes
//    single readings of it below 16 (or the 1.5 ms behind below
//    kSyncToneLimitHz); the receivers take each pulse found there for a line
//    and stand the picture a line or two off. Over 3 ms the bit's frequency
//    is sure to a few tens of hertz where the 1 ms window is not.
//  - A narrow-band detector over the same kSyncAheadS window compares the
//    energy at the sync tone (1200 Hz) with the strongest of the picture
//    band's tones (1500 to 2300 Hz in 200 Hz steps; over 2 ms the sync tone
//    is 6 dB down in the 1500 Hz bin and a 1500 Hz tone in the sync bin).
//    It tells the tone by its energy, not by the frequency the products
//    read, so a fade or a second path that pulls the reading up does not
//    end a pulse: above kSyncToneHoldRatio the reading is held (unless a
//    steady header bit lies ahead, which 2 ms cannot tell from sync by
//    energy); below kSyncToneEndRatio a picture tone has clearly taken
//    over and the pulse ends unless the next clock period would still read
//    below 16 (no hold through an unclear stretch, which would start the
//    line late).
//  - A reading of 16 or more that follows sync and that those rules let
//    through is still held when the pulse's end, located from the products
//    of up to kPulseEndBehindS behind (from the pulse's first low reading
//    on) and up to kPulseEndAheadS ahead, lies more than kPulseEndMargin
//    clock periods ahead: the end of the largest rise of the summed scores
//    Re(p e^-i a(1200 Hz)) - Re(p e^-i a(1500 Hz)) of the products p (a(f):
//    a product's angle for a tone of f). Each product counts by its
//    magnitude, so the stretches a fade leaves faint count little, and the
//    whole pulse behind weighs against a few periods that read high inside
//    it (in multipath and fades these are what start most lines early).
//    The margin keeps it away from the pulse's true end, where the rules
//    above decide. A steady header bit ahead (as for the detector) ends it
//    regardless: 1300 Hz scores as sync against black.
//  - A reading from 16 up to below kMixedLimit right after a low reading
//    reads 15 when the next period's would read in that range too, the
//    narrow-band detector over the next kSyncAheadS finds the sync tone
//    above kMixedToneRatio of the strongest picture tone, and no header bit
//    lies ahead. On two paths (0.5 to 2 ms apart on HF) the first path's
//    pulse ends first, and while the second still carries sync the two
//    tones read between them; the picture after the pulse is the paths'
//    mix too, so a line started on the first path's end starts early.
//  - A pulse that a deep fade hides altogether is read at its place: while
//    the ends of the recent pulses keep to one line period
//    (LinePulseTiming: only pulses with a steady sync tone in them count),
//    readings from the predicted pulse's usual start (plus one period) to
//    1.5 periods before its predicted end read 15, provided no reading of
//    its own was low and the in-band SNR where it begins is below
//    kMissingPulseSnrDb. A receiver that misses a pulse loses the line and
//    sets every later line one row off; one filled at its place costs, at
//    worst, the line it starts.
//  - While the line timing holds, a low reading that would start a pulse
//    more than kStrayStartMarginS before the predicted pulse's usual start,
//    or more than two periods after its end, reads as picture where the
//    in-band SNR is below kStrayStartSnrDb: in a fade, noise starts such
//    pulses in mid-line, and a receiver that takes one reads the line from
//    there and misses the next pulse. A strong signal's pulse is taken
//    wherever it comes (a new picture, another mode).
//  - While the line timing holds, no reading is held (by the rules above
//    that keep a pulse going) more than kHoldPastEndPeriods periods past
//    the predicted pulse's end and up to one pulse length on, where the
//    in-band SNR is below kStrayStartSnrDb: a second path still on sync,
//    noise or dark pixels after the pulse otherwise hold it on, and a
//    receiver that starts the line that late reads over the next pulse and
//    loses the line. On the reception benchmark: fax on "poor" +0.1 to
//    +0.7 dB, fax on "good" and "moderate" up to +1.2 dB, 0.13 dB more on
//    average over the noisy rows, none less; rows started late fall, early
//    ones grow on Robot 8 s moderate and poor seed 41 by 2 to 3 points
//    (ending one period past the end: +0.23 dB on average but up to 3.5
//    points more rows early).
//  - A reading below 16 that those rules keep from starting a pulse is most
//    likely a click (noise that nearly cancelled the signal for a moment),
//    and the video filter spreads a click over its span (up to 2.2 ms,
//    about two periods either side), pulling the readings next to it the same way: it
//    reads the median of the picture readings (on the span the noise calls
//    for) kClickNearPeriods and kClickNearPeriods + 1 periods before and
//    after it, at least 16, not 16 itself: in a light area a click no
//    longer leaves a black dash. On the reception benchmark's recordings
//    this gives 0.35 to 0.85 dB on "poor" (fax +0.67 to +0.84) and 0.26 dB
//    on average over the noisy rows, at most 0.04 dB less on any (the
//    median of the reading and its next neighbours gives under half); the
//    fax start signal's count windows on "poor" pass in 16 to 42% (18 to
//    43% reading 16: a dark run that noise cut down to one low reading
//    between light ones now reads light), still more than with magnitude
//    weights on the longer spans.
// On a noiseless signal the window ahead has turned and the next periods
// read high at a pulse's true end, and a pulse's first low reading has more
// low ones after it, so noiseless readings are unchanged.
inline constexpr std::uint8_t kSyncLimit = 16;
inline constexpr int kClickNearPeriods = 2;
inline constexpr double kSyncToneLimitHz = 1250.0;
inline constexpr double kSyncToneHz = 1200.0;
// A steady tone ahead (coherence from kHeaderToneCoherence) reading from
// kSyncToneLimitHz to kHeaderToneLimitHz is a header bit (1300 Hz): the
// detector's hold does not apply.
inline constexpr double kHeaderToneCoherence = 0.95;
inline constexpr double kHeaderToneLimitHz = 1320.0;
inline constexpr double kSyncToneHoldRatio = 0.45;
inline constexpr double kSyncToneEndRatio = 0.2;
inline constexpr double kSyncBehindS = 1.5e-3;
inline constexpr double kSyncAheadS = 2.0e-3;
inline constexpr double kSyncStartAheadS = 1.0e-3;
inline constexpr double kSyncSteadyCoherence = 0.6;
inline constexpr double kSyncCleanSnrDb = 7.5;
inline constexpr double kSyncSteadySnrDb = 20.0;
inline constexpr DeviceTime kSyncBurstHold = DeviceTime::Microseconds(1500);
inline constexpr double kPulseEndBehindS = 4.0e-3;
inline constexpr double kPulseEndAheadS = 3.0e-3;  // at most half kSnrWindowS: inside the look-ahead
inline constexpr double kPulseEndMargin = 2.5;     // clock periods
// Header bits in noise: see the sync hold's rules.
inline constexpr double kHeaderBitAheadS = 3.0e-3;   // at most half kSnrWindowS: inside the look-ahead
inline constexpr double kHeaderBitLimitHz = 1400.0;  // below black (1500 Hz): no picture tone
// Mixed readings at a pulse's end: see the sync hold's rules.
inline constexpr std::uint8_t kMixedLimit = 40;  // 1389 Hz
inline constexpr double kMixedToneRatio = 0.3;   // a black tone alone gives 0.25
inline constexpr double kMissingPulseSnrDb = 3.0;
inline constexpr double kStrayStartSnrDb = 10.0;
inline constexpr DeviceTime kStrayStartMargin = DeviceTime::Microseconds(3000);
inline constexpr int kHoldPastEndPeriods = 2;  // the line timing's own tolerance

class Discriminator {
 public:
  // videoSpanS: span of the video filter's weight; shorter settles faster
  // after a change but is noisier (for noise-free input such as the loopback).
  // robust: the sync hold and the video span adapting to the noise (off for
  // noise-free input).
  explicit Discriminator(int sampleRateHz, double videoSpanS = kVideoSpanS, bool robust = true);

  // Converter value at device time t (t >= 0). Times passed in never
  // decrease (the sync hold follows the readings).
  std::uint8_t ValueAt(DeviceTime t, SampleWindow& audio);
  // The filtered frequency and level behind ValueAt (before the sync hold).
  DiscriminatorReading ReadingAt(DeviceTime t, SampleWindow& audio);
  // Audio from sample `fromSample` on has changed (loopback rendering): drop
  // whatever was computed from it.
  void Invalidate(std::int64_t fromSample);
  // Input samples beyond the strobe's own sample that a reading looks at.
  std::int64_t LookaheadSamples() const;
  int Decimation() const { return decimation_; }
  int PreFilterLength() const { return preLength_; }
  // Taps per phase minus one of the base span's video filter.
  int VideoFilterLength() const { return banks_.front().length; }

 private:
  struct VideoBank {
    int protoLength = 0;       // prototype length at kPhases times the decimated rate
    int length = 0;            // taps per phase minus one
    std::vector<double> taps;  // [phase][tap], length + 1 per phase
  };
  // The directions of the products [from, to] summed: the frequency of the
  // sum, and its length against the count (1 for a steady tone, small for
  // noise).
  struct WindowSum {
    double frequencyHz, coherence;
  };

  VideoBank MakeVideoBank(double spanS) const;
  // Decimated position of device time t in 1/kPhases steps.
  std::int64_t PhasePosition(DeviceTime t) const;
  WindowSum SumWindow(std::int64_t from, std::int64_t to, SampleWindow& audio);
  // Signal to noise power ratio in the band-pass over the outputs [from, to],
  // and over kSnrWindowS around decimated position `centre`.
  double EnvelopeSnr(std::int64_t from, std::int64_t to, SampleWindow& audio);
  // Narrow-band sync detector over the band-pass outputs [from, to]: the
  // energy at the sync tone against the strongest of the picture band's
  // tones (above 1 when the sync tone dominates).
  double SyncToneRatio(std::int64_t from, std::int64_t to, SampleWindow& audio);
  double InBandSnr(std::int64_t centre, SampleWindow& audio);
  // The video bank for an in-band SNR (power ratio).
  std::size_t BankFor(double snr) const;
  // rootWeights: each product counts by the square root of its magnitude
  // (the robust rules' longer spans), else by its magnitude.
  DiscriminatorReading ReadingWith(const VideoBank& bank, DeviceTime t, SampleWindow& audio, bool rootWeights = false);
  std::uint8_t PlainValueAt(DeviceTime t, SampleWindow& audio);
  // The value of a reading below 16 that starts no pulse (see kSyncLimit).
  std::uint8_t PictureValueAround(DeviceTime t, SampleWindow& audio);
  bool FollowsLow(DeviceTime t) const;
  // True when the products of the last kSyncBehindS hold a steady sync tone
  // (and notes the time).
  bool SteadySyncBehind(DeviceTime t, SampleWindow& audio);
  bool HeldAsSync(DeviceTime t, bool syncBehind, SampleWindow& audio);
  bool SyncStarts(DeviceTime t, SampleWindow& audio);
  // True when the next kHeaderBitAheadS hold a steady header bit.
  bool HeaderBitAhead(DeviceTime t, SampleWindow& audio);
  // A steady tone from kSyncToneLimitHz to kHeaderToneLimitHz over a window
  // (a header bit, which the 2 ms windows cannot tell from sync by energy).
  static bool IsHeaderTone(const WindowSum& window);
  // True when the reading at t (from 16, below kMixedLimit) is a mix of a
  // picture tone and a sync tone still arriving (see kMixedLimit).
  bool MixedWithSync(DeviceTime t, SampleWindow& audio);
  // Decimated position where the pulse under way at t most likely ends (see
  // kPulseEndMargin).
  std::int64_t LocatedPulseEnd(DeviceTime t, SampleWindow& audio);
  // True when the pulse under way at t goes on past kPulseEndMargin periods
  // by LocatedPulseEnd, with no clean tone other than sync ahead.
  bool PulseGoesOn(DeviceTime t, SampleWindow& audio);
  // True when the reading at t falls inside a pulse the line timing expects
  // and a deep fade has hidden (see kMissingPulseSnrDb).
  bool FillsMissingPulse(DeviceTime t, SampleWindow& audio);
  // True when a pulse starting at t would lie far from the one the line
  // timing expects, in a weak signal (see kStrayStartSnrDb).
  bool StrayStart(DeviceTime t, SampleWindow& audio);
  // True when the line timing puts the end of the pulse under way more than
  // kHoldPastEndPeriods periods behind t, in a weak signal.
  bool HoldOutlastsTiming(DeviceTime t, SampleWindow& audio);
  // Notes the reading in the run of low readings and the line timing.
  void FollowRuns(DeviceTime t, std::uint8_t value, bool afterLow, bool filled);
  void Ensure(std::int64_t low, std::int64_t high, SampleWindow& audio);
  void ComputeBandPass(std::int64_t i, const float* window);  // window: the output's input samples
  void ComputeProduct(std::int64_t i);

  int rateHz_;
  bool robust_;
  int decimation_;
  double decimatedRateHz_;
  int preLength_;                      // band-pass taps, padded to a multiple of 8
  double preDelaySamples_;             // band-pass group delay
  std::vector<float> preRe_, preIm_;   // complex band-pass taps, time-reversed
  std::vector<VideoBank> banks_;       // the base span first, then longer ones
  int snrHalf_ = 0;                    // products either side in the noise estimate
  std::vector<double> bankSnrBounds_;  // bank k + 1 below bankSnrBounds_[k]
  double phasesPerSample_;             // video filter phases per input sample
  double centreCos_, centreSin_;       // the centre frequency's phase step per decimated sample
  double hzPerRad_;                    // phase advance over the lag (rad) to Hz
  int syncBehind_, syncAhead_;         // products in the sync hold's windows
  int syncStartAhead_;                 // products in the window ahead of a sync's start
  std::int64_t lastReadingNs_ = -1;    // time of the last ValueAt (-1: none yet)
  std::uint8_t lastValue_ = 0;
  std::int64_t steadySyncNs_ = -1;                          // last reading with a steady sync tone behind it
  std::int64_t pulseStartNs_ = -1;                          // the first low reading of the latest pulse
  int pulseBehind_ = 0, pulseAhead_ = 0, pulseMargin_ = 0;  // products, for LocatedPulseEnd
  int headerBitAhead_ = 0;                                  // products in HeaderBitAhead's window
  double scoreRe_ = 0, scoreIm_ = 0;                        // a product's score: re scoreRe_ + im scoreIm_
  LinePulseTiming timing_;
  std::int64_t runStartNs_ = -1;    // the first reading of the run of low readings under way
  std::int64_t lastOwnLowNs_ = -1;  // the last low reading not filled in
  std::int64_t fillingEndNs_ = -1;  // the predicted end of the pulse being filled in

  static constexpr int kToneBins = 6;                  // the sync tone, then 1500..2300 Hz
  std::array<double, kToneBins> binCos_{}, binSin_{};  // each tone's phase step per decimated sample

  static constexpr int kRing = 256;
  static constexpr int kPhases = 64;
  // The last kRing decimated band-pass outputs, their level and lag product.
  std::array<float, kRing> re_{}, im_{};
  std::array<double, kRing> amplitude_{}, productRe_{}, productIm_{};
  std::array<double, kRing> unitRe_{}, unitIm_{};  // the products' directions
  std::array<double, kRing> rootRe_{}, rootIm_{};  // the products over the square root of their magnitude
  // Sums of the envelope's squares and fourth powers since the last restart.
  std::array<double, kRing> power2Sum_{}, power4Sum_{};
  bool restartSums_ = false;
  bool any_ = false;
  std::int64_t low_ = 0, high_ = 0;  // band-pass outputs valid for [low_, high_]
};

}  // namespace quavel
