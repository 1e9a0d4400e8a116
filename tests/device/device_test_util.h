// Helpers shared by the device tests: a fresh scratch directory per test and
// the engine's register sequences written out from the register protocol.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>

#include "platform/device/interface_device.h"

namespace quavel::test {

// A scratch directory that lives as long as the object.
class ScratchDir {
 public:
  ScratchDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    for (char& c : name)
      if (c == '/') c = '_';
    path_ = std::filesystem::temp_directory_path() /
            ("quavel_device_" + name + "_" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(path_);
  }
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Reads both nibbles of the latched value: status at 0Fh (low nibble on bits
// 7..4), control 0Bh, status (high nibble), control back to 0Fh.
inline std::uint8_t ReadLatched(InterfaceDevice& device) {
  const PortValue low = device.Read(1);
  device.Write(2, 0x0B);
  const PortValue high = device.Read(1);
  device.Write(2, 0x0F);
  return static_cast<std::uint8_t>((high & 0xF0) | (low >> 4));
}

// Strobe (0Eh then 0Fh) at the device's current time, then read the value.
inline std::uint8_t StrobeAndRead(InterfaceDevice& device) {
  device.Write(2, 0x0E);
  device.Write(2, 0x0F);
  return ReadLatched(device);
}

// One clocked sample as the engine takes it: wait for the clock high, strobe,
// wait for the clock low, read both halves.
inline std::uint8_t ClockedSample(InterfaceDevice& device) {
  EXPECT_TRUE(device.PollUntil(1, 0x08, 0x08).has_value());
  device.Write(2, 0x0E);
  device.Write(2, 0x0F);
  EXPECT_TRUE(device.PollUntil(1, 0x08, 0x00).has_value());
  return ReadLatched(device);
}

}  // namespace quavel::test
