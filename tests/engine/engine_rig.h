// Engine tests' rig: the program's banks and display, a scripted interface at
// 0378h, and a keyboard that offers keys from chosen clock periods on, so a
// "q" can be placed in time without counting polls.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <utility>

#include "engine/engine.h"
#include "engine/param_block.h"
#include "tests/support/scripted_device.h"
#include "tests/support/test_rig.h"

namespace quavel::test {

inline constexpr std::uint16_t kTestPortBase = 0x378;

// Offers each queued key once the device has reached its period.
class PeriodKeyboard : public Keyboard {
 public:
  explicit PeriodKeyboard(const ScriptedDevice& device) : device_(device) {}
  void At(std::int64_t period, char32_t c) { keys_.push_back({period, c}); }
  bool KeyWaiting() override {
    ++polls;
    return !keys_.empty() && device_.Period() >= keys_.front().first;
  }
  Key TakeKey() override {
    if (!KeyWaiting()) return Key{};
    const Key k{keys_.front().second, ExtendedKey::None};
    keys_.pop_front();
    ++taken;
    return k;
  }
  std::size_t Left() const { return keys_.size(); }
  std::int64_t polls = 0;
  int taken = 0;

 private:
  const ScriptedDevice& device_;
  std::deque<std::pair<std::int64_t, char32_t>> keys_;
};

// FaxGreyMap from its closed form: below 64 black; 64..127 in steps of 8
// (levels 0..7); 128..255 in steps of 16 (levels 8..15).
constexpr std::uint8_t ReferenceFaxGrey(int raw) {
  if (raw < 64) return 0;
  if (raw < 128) return static_cast<std::uint8_t>((raw - 64) / 8);
  return static_cast<std::uint8_t>(8 + (raw - 128) / 16);
}
// A raw converter value in the middle of level g's bin.
constexpr std::uint8_t RawForLevel(int g) {
  return static_cast<std::uint8_t>(g < 8 ? 64 + 8 * g + 4 : 128 + 16 * (g - 8) + 8);
}

struct EngineRig {
  EngineRig() {
    rig.ports.Attach(kTestPortBase, device);
    for (int v = 0; v < 256; ++v) rig.banks[kTableBank][v] = ReferenceFaxGrey(v);
    rig.display.SetMode(DisplayMode::Vga12h);
    SetPortFields();
  }
  // The port fields RunEngine would set, for tests of single primitives.
  void SetPortFields() {
    engine.state.dataPort = kTestPortBase;
    engine.state.statusPort = kTestPortBase + 1;
    engine.state.controlPort = kTestPortBase + 2;
  }
  // Writes the parameter block and runs the engine.
  void Run(std::uint8_t mode, std::uint16_t port = kTestPortBase) {
    WriteParamBlock(rig.banks, mode, port);
    RunEngine(engine);
  }
  // FaxPlane pixel (x, y) by the plane byte index rule.
  std::uint8_t PlanePixel(int x, int y) const {
    const int i = 256 * y + x / 2;
    const std::uint8_t b = i < 65536 ? rig.banks[kFaxBankLow][i] : rig.banks[kFaxBankHigh][i - 65536];
    return x % 2 == 0 ? b >> 4 : b & 0x0F;
  }
  std::uint8_t ScreenDot(int x, int y) const { return rig.display.Dot(x, y).value_or(0xEE); }

  Rig rig;
  ScriptedDevice device{16};
  PeriodKeyboard keys{device};
  Platform pc{rig.banks, rig.display, keys, rig.ports, rig.timeOfDay, rig.speaker, rig.host};
  Engine engine{EngineState{}, pc};
};

}  // namespace quavel::test
