// One PC with no one at it: the banks, display and ports, the interface
// device at a port base, an operator who only ever types the engine's "q",
// and stand-ins for the time of day, the speaker and the front end. The
// monitor, the benchmarks and the tests run the engine on it exactly as the
// operator program would, without a screen loop.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "engine/engine.h"
#include "platform/banks.h"
#include "platform/device/interface_device.h"
#include "platform/display.h"
#include "platform/platform.h"
#include "platform/ports.h"

namespace quavel {

inline constexpr PortAddress kStationPortBase = 0x378;

// When the station's operator gives the running action its "q". With none
// of the three set it never does.
struct QuitRule {
  // Once the device's input has ended, into receptions only (a
  // transmission's input is silence, which has always ended).
  bool atInputEnd = false;
  // Once the device's time has passed this.
  std::optional<DeviceTime> after;
  // Once this is set (by another thread).
  const std::atomic<bool>* stop = nullptr;
};

class StationKeyboard final : public Keyboard {
 public:
  StationKeyboard(const InterfaceDevice& device, QuitRule rule) : device_(device), rule_(rule) {}
  bool KeyWaiting() override;
  Key TakeKey() override;
  // The kind of the action that runs now (the input-end rule reads it).
  void ActionBegins(std::uint8_t engineMode);
  bool QuitGiven() const { return quitGiven_; }

 private:
  const InterfaceDevice& device_;
  QuitRule rule_;
  bool reception_ = true;
  bool quitGiven_ = false;
};

struct NoonClock final : TimeOfDay {
  HourMinute Now() override { return {12, 0}; }
};
struct SilentSpeaker final : Speaker {
  void Beep() override {}
};
struct NoFrontEnd final : Host {
  void EngineActionBegins(EngineActionKind) override {}
  void EngineActionEnds() override {}
};

struct HeadlessStation {
  HeadlessStation(std::unique_ptr<ConverterSource> input, std::unique_ptr<ToneSink> output, QuitRule quit = {},
                  PortAddress portBase = kStationPortBase);
  HeadlessStation(const HeadlessStation&) = delete;
  HeadlessStation& operator=(const HeadlessStation&) = delete;

  // Writes the parameter block for `engineMode` and this station's port and
  // runs the engine until the action ends.
  void Run(std::uint8_t engineMode);

  // The banks live apart from the station, so a picture can outlive it
  // (move `heldBanks` out once the station has run for the last time).
  std::unique_ptr<Banks> heldBanks = std::make_unique<Banks>();
  Banks& banks = *heldBanks;
  PortAddress portBase;
  Display display{banks[kFrameBank]};
  Ports ports;
  InterfaceDevice device;
  StationKeyboard keyboard;
  NoonClock clock;
  SilentSpeaker speaker;
  NoFrontEnd host;
  Platform pc{banks, display, keyboard, ports, clock, speaker, host};
  Engine engine{EngineState{}, pc};
};

// The grey map and the picture screen of a family, as the operator program's
// family entry and picture frame leave them: fax (FaxGreyMap, mode 12h) or
// SSTV (SstvGreyMap, mode 13h).
void PrepareFaxScreen(HeadlessStation& station);
void PrepareSstvScreen(HeadlessStation& station);

}  // namespace quavel
