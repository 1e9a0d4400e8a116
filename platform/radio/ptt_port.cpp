// Keying for the real interface; see ptt_port.h.
#include "platform/radio/ptt_port.h"

#include "platform/interface_registers.h"

namespace quavel {

namespace {

using iface::kDataOffset;

// The keying's output: the real port's data register.
class PortToneSink final : public ToneSink {
 public:
  explicit PortToneSink(PortDevice& port) : port_(port) {}
  void ToneAt(DeviceTime, std::uint8_t code) override { port_.Write(kDataOffset, code); }
  void AdvanceTo(DeviceTime) override {}
  void Finish(DeviceTime) override {}

 private:
  PortDevice& port_;
};

}  // namespace

KeyedPort::KeyedPort(PortDevice& port, KeyerLink& keyer, const PttSettings& settings, std::string what,
                     KeyingHooks hooks, WallClock& wall)
    : port_(port), wall_(wall), start_(wall.Now()) {
  auto outer = std::move(hooks.stopped);
  // Runs inside the sink calls made below, so hold_ is already set when ToneAt or AdvanceTo
  // returns.
  hooks.stopped = [this, outer] {
    hold_ = true;
    if (outer) outer();
  };
  // With a null playback the lag is zero, so a release falls due exactly the tail after the FFh
  // write.
  sink_ = std::make_unique<KeyingSink>(std::make_unique<PortToneSink>(port_), keyer, settings, std::move(what), nullptr,
                                       std::move(hooks), wall_);
}

DeviceTime KeyedPort::Now() { return DeviceSpan(wall_.Now() - start_); }

PortValue KeyedPort::Read(int offset) {
  // Port accesses move the sink's time: a program that only reads still gets its due release,
  // limit and signal checks.
  sink_->AdvanceTo(Now());
  return port_.Read(offset);
}

void KeyedPort::Write(int offset, PortValue value) {
  if (offset != kDataOffset) {
    port_.Write(offset, value);
    return;
  }
  sink_->ToneAt(Now(), value);
  // Cleared after ToneAt, whose own check may time out on this very FFh and set hold_.
  if (value == iface::kNoTone) hold_ = false;
}

std::optional<PortValue> KeyedPort::PollUntil(int offset, PortValue mask, PortValue want) {
  sink_->AdvanceTo(Now());
  if (hold_) return std::nullopt;
  const auto value = port_.PollUntil(offset, mask, want);
  // The limit may have passed during the poll; the value it brought is then dropped and the wait
  // gives up.
  sink_->AdvanceTo(Now());
  return hold_ ? std::nullopt : value;
}

void KeyedPort::Finish() { sink_->Finish(Now()); }

}  // namespace quavel
