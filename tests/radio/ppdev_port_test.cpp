// The real interface on a parallel port, over a fake of the kernel's port
// calls: the fake is a small model of the interface on the wire (a clock of
// 512 us in wall time, a latched converter value shown a nibble at a time)
// and records every call. The probe finds it at 0378h from every clock
// phase, each register access reaches its kernel call, the timing rules hold
// in the fake's wall time, and a node that cannot be opened or claimed is
// refused with one line.
#include "platform/radio/ppdev_port.h"

#include <gtest/gtest.h>

#include <vector>

#include "interface/probe.h"
#include "interface/registers.h"
#include "tests/support/test_rig.h"

namespace quavel::test {
namespace {

enum class Call { Data, WriteData, Status, Control, WriteControl };

struct Logged {
  Call call;
  std::uint8_t value;
  std::int64_t atNs;
  friend bool operator==(const Logged& a, const Logged& b) { return a.call == b.call && a.value == b.value; }
};

class FakeKernel : public ParportKernel {
 public:
  // Every kernel call costs `callNs` of wall time (an ioctl), every clock read 50 ns.
  std::optional<std::string> OpenAndClaim(const std::string& path) override {
    opened = path;
    return openError;
  }
  std::uint8_t ReadData() override { return Log(Call::Data, data); }
  void WriteData(std::uint8_t value) override {
    data = value;
    Log(Call::WriteData, value);
  }
  std::uint8_t ReadStatus() override {
    std::uint8_t status = static_cast<std::uint8_t>((control & 0x04) ? (latched & 0x0F) << 4 : latched & 0xF0);
    if (clockRuns && (now % 512'000) < 256'000) status |= 0x08;
    status |= 0x07 & noise;
    return Log(Call::Status, status);
  }
  std::uint8_t ReadControl() override { return Log(Call::Control, control); }
  void WriteControl(std::uint8_t value) override {
    if ((control & 0x01) && !(value & 0x01)) latched = converter;  // the strobe latches
    control = value;
    Log(Call::WriteControl, value);
  }
  WallTime Now() override { return WallTime{WallDuration{now += 50}}; }

  std::uint8_t Log(Call call, std::uint8_t value) {
    now += callNs;
    log.push_back({call, value, now});
    return value;
  }

  std::optional<std::string> openError;
  std::string opened;
  std::int64_t now = 0;
  std::int64_t callNs = 1'000;
  bool clockRuns = true;
  std::uint8_t noise = 0;  // low status bits, which play no part
  std::uint8_t data = 0xFF, control = 0x0F, latched = 0, converter = 0;
  std::vector<Logged> log;
};

// A port over a fake kernel; the kernel stays reachable for the checks.
struct RealPort {
  explicit RealPort(std::int64_t startNs = 0) {
    auto owned = std::make_unique<FakeKernel>();
    kernel = owned.get();
    kernel->now = startNs;
    auto opened = OpenPpdevPort("/dev/parport0", std::move(owned));
    port = std::get<std::unique_ptr<PpdevPort>>(std::move(opened));
  }
  FakeKernel* kernel;
  std::unique_ptr<PpdevPort> port;
};

TEST(PpdevPort, TheProbeFindsTheInterfaceAt0378FromEveryClockPhase) {
  for (std::int64_t phaseUs = 0; phaseUs < 512; phaseUs += 16) {
    SCOPED_TRACE(phaseUs);
    RealPort real(phaseUs * 1000);
    real.kernel->noise = static_cast<std::uint8_t>(phaseUs);
    Rig rig;
    rig.ports.Attach(0x378, *real.port);
    EXPECT_EQ(ProbeInterface(rig.program), Screen::MainMenu);
    EXPECT_EQ(rig.program.shell.portBase, 0x378);
    EXPECT_EQ(rig.Row(6), "Port 0378h: Q&J Interface");
    // Only status reads of 0379h reached the kernel: the probe writes nothing.
    ASSERT_EQ(real.kernel->log.size(), 2u * kProbeReadsPerHalf);
    for (const Logged& l : real.kernel->log) ASSERT_EQ(l.call, Call::Status);
    // Each half of 500 reads spans at least 2 ms of wall time.
    const auto& log = real.kernel->log;
    for (int half = 0; half < 2; ++half) {
      const std::int64_t first = log[static_cast<std::size_t>(half * kProbeReadsPerHalf)].atNs;
      const std::int64_t last = log[static_cast<std::size_t>((half + 1) * kProbeReadsPerHalf - 1)].atNs;
      EXPECT_GE(last - first, 2'000'000);
    }
  }
}

TEST(PpdevPort, AStoppedClockIsNoInterface) {
  RealPort real;
  real.kernel->clockRuns = false;
  Rig rig;
  rig.ports.Attach(0x378, *real.port);
  EXPECT_EQ(ProbePort(rig.ports, 0x378), 0);
}

TEST(PpdevPort, EachRegisterAccessReachesItsKernelCall) {
  const struct {
    bool write;
    PortAddress address;
    std::uint8_t value;  // written, or (for reads) what the fake holds
    std::vector<Logged> calls;
  } cases[] = {
      {true, 0x378, 48, {{Call::WriteData, 48, 0}}},
      {true, 0x378, 0xFF, {{Call::WriteData, 0xFF, 0}}},
      {true, 0x37A, 0x0E, {{Call::WriteControl, 0x0E, 0}}},
      {true, 0x37A, 0x0D, {{Call::WriteControl, 0x0D, 0}}},
      {false, 0x378, 0x95, {{Call::Data, 0x95, 0}}},
      {false, 0x379, 0, {{Call::Status, 0x08, 0}}},
      {false, 0x37A, 0x0B, {{Call::Control, 0x0B, 0}}},
      {true, 0x37B, 1, {}},   // beyond the three registers: nothing
      {false, 0x377, 0, {}},  // below them: reads FFh, nothing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.write ? "out " : "in ") << std::hex << c.address);
    RealPort real;
    real.kernel->data = c.value;
    real.kernel->control = c.write ? 0x0F : (c.address == 0x37A ? c.value : 0x0F);
    Ports ports;
    ports.Attach(0x378, *real.port);
    if (c.write) {
      ports.Out(c.address, c.value);
    } else {
      const PortValue got = ports.In(c.address);
      if (c.calls.empty()) EXPECT_EQ(got, 0xFF);
      else EXPECT_EQ(got, c.calls[0].value);
    }
    EXPECT_EQ(real.kernel->log, c.calls);
  }
}

TEST(PpdevPort, TheConversionProtocolReadsTheLatchedValue) {
  for (int value : {0x00, 0x0F, 0xA7, 0xF0, 0xFF}) {
    SCOPED_TRACE(value);
    RealPort real;
    real.kernel->converter = static_cast<std::uint8_t>(value);
    real.kernel->noise = 0x05;
    Ports ports;
    ports.Attach(0x378, *real.port);
    EXPECT_EQ(ReadConverterDirect(ports, 0x378), value);
    const std::vector<Logged> expected{{Call::WriteControl, 0x0E, 0},
                                       {Call::WriteControl, 0x0F, 0},
                                       {Call::Status, real.kernel->log[2].value, 0},
                                       {Call::WriteControl, 0x0B, 0},
                                       {Call::Status, real.kernel->log[4].value, 0},
                                       {Call::WriteControl, 0x0F, 0}};
    EXPECT_EQ(real.kernel->log, expected);
  }
}

TEST(PpdevPort, SettleWaitsTenMicroseconds) {
  RealPort real;
  const std::int64_t before = real.kernel->now;
  real.port->Settle();
  EXPECT_GE(real.kernel->now - before, kRealSettle.count());
  EXPECT_LT(real.kernel->now - before, kRealSettle.count() + 1'000);
  EXPECT_TRUE(real.kernel->log.empty());
}

TEST(PpdevPort, ClockWaitsFollowTheClockAndGiveUpWithoutIt) {
  RealPort real(100'000);  // in a high half
  int pumps = 0;
  real.port->SetPump([&] { ++pumps; });
  // Falling edge at 256 us, rising at 512 us.
  ASSERT_TRUE(real.port->PollUntil(1, 0x08, 0x00).has_value());
  EXPECT_GE(real.kernel->now, 256'000);
  EXPECT_LT(real.kernel->now, 260'000);
  ASSERT_TRUE(real.port->PollUntil(1, 0x08, 0x08).has_value());
  EXPECT_GE(real.kernel->now, 512'000);
  EXPECT_LT(real.kernel->now, 516'000);
  // The clock stops high: the wait for low gives up after a second.
  real.kernel->clockRuns = false;
  const std::int64_t before = real.kernel->now;
  EXPECT_EQ(real.port->PollUntil(1, 0x08, 0x08), std::nullopt);
  EXPECT_GE(real.kernel->now - before, kRealClockStall.count());
  EXPECT_LT(real.kernel->now - before, kRealClockStall.count() + 10'000'000);
  // The window was pumped all along.
  EXPECT_GE(pumps, static_cast<int>(kRealClockStall.count() / kRealPumpInterval.count()) - 1);
  // A stop request ends every wait at once.
  real.kernel->clockRuns = true;
  real.port->RequestStop();
  const std::size_t calls = real.kernel->log.size();
  EXPECT_EQ(real.port->PollUntil(1, 0x08, 0x08), std::nullopt);
  EXPECT_EQ(real.kernel->log.size(), calls);
}

TEST(PpdevPort, ANodeThatCannotBeOpenedOrClaimedIsRefusedWithOneLine) {
  for (const char* reason : {"cannot open /dev/parport3 (No such file or directory)",
                             "cannot claim /dev/parport3 (Device or resource busy)"}) {
    auto kernel = std::make_unique<FakeKernel>();
    kernel->openError = reason;
    auto opened = OpenPpdevPort("/dev/parport3", std::move(kernel));
    ASSERT_TRUE(std::holds_alternative<Refusal>(opened));
    EXPECT_EQ(std::get<Refusal>(opened).line, std::string("QUAVEL_PORT: ") + reason);
  }
}

}  // namespace
}  // namespace quavel::test
