// Linux ppdev behind ParportKernel; see parport_kernel.h. Untested on real
// hardware here: the calls are the documented ppdev ioctls, one per access.
#include "platform/radio/parport_kernel.h"

#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/wall_clock.h"

namespace quavel {
namespace {

class LinuxParport final : public ParportKernel {
 public:
  ~LinuxParport() override {
    if (fd_ < 0) return;
    if (claimed_) ioctl(fd_, PPRELEASE);
    close(fd_);
  }

  std::optional<std::string> OpenAndClaim(const std::string& path) override {
    fd_ = open(path.c_str(), O_RDWR);
    if (fd_ < 0) return "cannot open " + path + " (" + std::strerror(errno) + ")";
    if (ioctl(fd_, PPCLAIM) != 0)
      return "cannot claim " + path + " (" + std::strerror(errno) + "); is it a parallel-port device?";
    claimed_ = true;
    return std::nullopt;
  }

  std::uint8_t ReadData() override { return Get(PPRDATA); }
  void WriteData(std::uint8_t value) override { Put(PPWDATA, value); }
  std::uint8_t ReadStatus() override { return Get(PPRSTATUS); }
  std::uint8_t ReadControl() override { return Get(PPRCONTROL); }
  void WriteControl(std::uint8_t value) override { Put(PPWCONTROL, value); }
  WallTime Now() override { return clock_.Now(); }

 private:
  // A failing access reads FFh, as an empty port address does.
  std::uint8_t Get(unsigned long request) {
    unsigned char value = 0xFF;
    if (ioctl(fd_, request, &value) != 0) return 0xFF;
    return value;
  }
  void Put(unsigned long request, std::uint8_t value) {
    unsigned char byte = value;
    ioctl(fd_, request, &byte);
  }

  int fd_ = -1;
  bool claimed_ = false;
  SteadyWallClock clock_;
};

}  // namespace

std::unique_ptr<ParportKernel> MakeLinuxParportKernel() { return std::make_unique<LinuxParport>(); }

}  // namespace quavel
