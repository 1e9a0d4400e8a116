// The simulated interface: what sits behind the three parallel-port registers.
//
//   offset  register  access  bits
//   0       data      write   tone code (read back as written)
//   1       status    read    bit 3 interface clock (512 us period, high first);
//                             bits 7..4 one nibble of the latched converter value
//   2       control   write   bit 0 strobe (0Eh then 0Fh latches the converter);
//                             bit 2 nibble select: set (0Fh) low nibble,
//                             clear (0Bh) high nibble; bit 1 (0Dh) preparation
//                             pulse, accepted without effect
//
// The converter is a band-limited frequency discriminator of the received
// audio: value = 65 + 0.225 (f - 1500 Hz), rounded, held to 0..255. The tone
// generator turns each data write into a phase-continuous tone from that
// moment (see tone_codes.h).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/device/line_sync_watch.h"
#include "platform/device_time.h"
#include "platform/ports.h"

namespace quavel {

// The converter's view of the received signal: the value it would latch at
// time t. Times passed in never decrease.
class ConverterSource {
 public:
  virtual ~ConverterSource() = default;
  virtual std::uint8_t ValueAt(DeviceTime t) = 0;
  // True once a recording has been used up (always true for live-less
  // sources such as silence and loopback: "no recording").
  virtual bool Ended(DeviceTime t) const = 0;
  // The program begins to listen at time t (an engine action begins): a
  // recording played as a tape starts here, if no reading has started it.
  virtual void Listen(DeviceTime) {}
  // The tuning offset the converter takes out of the received audio, in Hz
  // (0 while it measures none outside its dead band, and without a converter).
  virtual double TuningHz() const { return 0; }
};

// Where the tone generator's output goes. ToneAt is called for every data
// write, in time order; Finish once at the end (files are closed there).
class ToneSink {
 public:
  virtual ~ToneSink() = default;
  virtual void ToneAt(DeviceTime t, std::uint8_t code) = 0;
  // Output up to time t is final (rendered audio may be written out).
  virtual void AdvanceTo(DeviceTime t) = 0;
  virtual void Finish(DeviceTime t) = 0;
};

// Holds device time to the outside world (wall clock, live audio). Without a
// pacer the device runs as fast as it is accessed.
class Pacer {
 public:
  virtual ~Pacer() = default;
  // Called before device time moves on to `wanted`; may sleep until the
  // world has reached it. Returns the time to use: `wanted`, or later when
  // the device has fallen behind and must jump forward.
  virtual DeviceTime Allow(DeviceTime wanted) = 0;
  // True when waits must give up (stalled stream, window closed).
  virtual bool Stopped() const { return false; }
};

// The interface clock's square wave, calibrated against the audio's sample
// clock: `ppm` parts per million faster (positive) or slower (negative) than
// the nominal 512 us period. Exact integer arithmetic: at device time t (ns)
// the clock's phase is (t * (10^6 + ppm)) mod (512000 * 10^6) in units of
// 10^-6 ns, so 0 ppm is exactly the nominal period and nothing drifts.
inline constexpr int kClockPpmLimit = 2000;

class InterfaceClock {
 public:
  // `ppm` in -kClockPpmLimit..kClockPpmLimit (held to that range).
  explicit InterfaceClock(int ppm = 0);
  int Ppm() const { return ppm_; }
  // True in the first half of each period.
  bool HighAt(DeviceTime t) const;
  // Nanoseconds from t to the first whole nanosecond at which the clock
  // reads `high`; 0 when it already does at t.
  std::int64_t NsUntilLevel(DeviceTime t, bool high) const;
  // The level at atNs and the nanoseconds from there to the first whole
  // nanosecond at which it changes (at least 1).
  struct Level {
    std::int64_t atNs = 0;
    std::int64_t phaseUnits = 0;  // the phase at atNs
    bool high = false;
    std::int64_t nsToChange = 0;
  };
  Level LevelAt(DeviceTime t) const;
  // Moves a level this clock worked out earlier on to t (in place: a poll
  // reads it at once): up to a period on without the phase's remainders.
  void MoveLevel(Level& level, DeviceTime t) const;
  // The period's length in ns, rounded (for pacing steps and reports).
  std::int64_t PeriodNs() const;

 private:
  std::int64_t PhaseUnits(DeviceTime t) const;
  void SetLevel(Level& level, std::int64_t atNs, std::int64_t phase) const;
  int ppm_ = 0;
  std::int64_t rate_ = 1'000'000;  // 10^6 + ppm
};

class InterfaceDevice : public PortDevice {
 public:
  InterfaceDevice(std::unique_ptr<ConverterSource> input, std::unique_ptr<ToneSink> output);
  ~InterfaceDevice() override;

  PortValue Read(int offset) override;
  void Write(int offset, PortValue value) override;
  std::optional<PortValue> PollUntil(int offset, PortValue mask, PortValue want) override;

  DeviceTime Now() const { return now_; }
  std::uint8_t ToneCode() const { return data_; }
  // Moves time on without register accesses (headless {wait}, the window's
  // wall clock): the tone keeps sounding, the input is skipped.
  void AdvanceTo(DeviceTime t);
  void SetPacer(Pacer* pacer) { pacer_ = pacer; }
  // Calibrates the interface clock (QUAVEL_CLOCK_PPM); see InterfaceClock.
  void SetClockPpm(int ppm) {
    clock_ = InterfaceClock(ppm);
    level_ = clock_.LevelAt(DeviceTime{});
  }
  const InterfaceClock& Clock() const { return clock_; }
  bool InputEnded() const;
  // The received audio's tuning offset taken out (ConverterSource::TuningHz).
  double TuningHz() const { return input_->TuningHz(); }
  // The program begins to listen now (see ConverterSource::Listen).
  void Listen() { input_->Listen(now_); }
  // From now on the readings latched are watched for a picture's first line
  // sync, lines `linePeriod` apart (see line_sync_watch.h); ends any earlier
  // watch. FirstLineSync: its time, nullopt while none (or no watch).
  void WatchLineSyncs(DeviceTime linePeriod) { syncWatch_.emplace(linePeriod); }
  std::optional<DeviceTime> FirstLineSync() const {
    return syncWatch_ ? syncWatch_->FirstLineSync() : std::nullopt;
  }
  // From now on every wait gives up (PollUntil returns nullopt).
  void RequestStop() { stopRequested_ = true; }
  // Every wait gives up until the program next writes FFh (no tone) to the
  // data register: a transmission ends as after "q" (the keying's time-out).
  void StopUntilSilence() { stopUntilSilence_ = true; }
  // Closes the output (idempotent; the destructor calls it too).
  void Finish();
  std::uint64_t Accesses() const { return accesses_; }

 private:
  void Step();  // one access: pace, then advance by the quantum
  void PacedStep();
  // The clock's level at t (worked out again only once t leaves the half
  // period kept).
  bool ClockHigh(DeviceTime t);

  std::unique_ptr<ConverterSource> input_;
  std::unique_ptr<ToneSink> output_;
  Pacer* pacer_ = nullptr;
  InterfaceClock clock_;
  // The clock's level from level_.atNs until its change, worked out once a
  // half period: the polls in between read it without the phase arithmetic.
  InterfaceClock::Level level_ = clock_.LevelAt(DeviceTime{});
  DeviceTime now_{};
  std::uint8_t data_ = 0xFF;
  std::uint8_t control_ = 0x0F;
  std::uint8_t latched_ = 0;
  std::optional<LineSyncWatch> syncWatch_;
  bool stopRequested_ = false;
  bool stopUntilSilence_ = false;
  bool finished_ = false;
  std::uint64_t accesses_ = 0;
};

}  // namespace quavel
