// The I/O port bus. A device answers at its base address and the two above it
// (data, status, control of a parallel port); an address nobody claims reads
// FFh and ignores writes.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace quavel {

using PortAddress = std::uint16_t;
using PortValue = std::uint8_t;

class PortDevice {
 public:
  virtual ~PortDevice() = default;
  virtual PortValue Read(int offset) = 0;  // offset 0..2
  virtual void Write(int offset, PortValue value) = 0;
  // Reads register `offset` again and again until (value & mask) == want and
  // returns that value; every read counts as one access. A device may answer
  // this without looping (the simulated device jumps its time to the first
  // access that would match), and returns nullopt when the value can never
  // come: the clock has stopped, or the front end asked the program to end.
  virtual std::optional<PortValue> PollUntil(int offset, PortValue mask, PortValue want);
  // The settle pause after a control change: nothing on the simulated device,
  // a short busy wait on a real port.
  virtual void Settle() {}
};

class Ports {
 public:
  void Attach(PortAddress base, PortDevice& device);
  void DetachAll();
  PortValue In(PortAddress address);
  void Out(PortAddress address, PortValue value);
  // PollUntil of the device behind `address`. An empty address reads FFh:
  // returns FFh when that matches, otherwise nullopt (it never changes).
  std::optional<PortValue> PollUntil(PortAddress address, PortValue mask, PortValue want);
  void Settle(PortAddress address);

 private:
  struct Mapping {
    PortAddress base;
    PortDevice* device;
  };
  PortDevice* Find(PortAddress address, int& offset) const;
  std::vector<Mapping> map_;
};

}  // namespace quavel
