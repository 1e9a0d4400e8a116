// The output rule at the file layer: a socket at an output's name is
// connected to and written, a FIFO without a reader is given up after a few
// seconds, and neither is ever replaced by a file.
#include "platform/output_target.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "platform/file_error.h"
#include "platform/files.h"
#include "tests/support/fake_clock.h"
#include "tests/support/test_rig.h"

namespace quavel {
namespace {

TEST(OutputTarget, ASocketIsConnectedToAndStaysASocket) {
  test::TempDir dir;
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, "out.sock");
  ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  std::string received;
  std::thread reader([&] {
    const int fd = ::accept(listener, nullptr, nullptr);
    char chunk[256];
    ssize_t n;
    while (fd >= 0 && (n = ::read(fd, chunk, sizeof chunk)) > 0) received.append(chunk, static_cast<std::size_t>(n));
    if (fd >= 0) ::close(fd);
  });
  const std::string text = "exit_status 0\n";
  files::WriteFileAtomic("out.sock", std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  reader.join();
  ::close(listener);
  EXPECT_EQ(received, text);
  struct stat st {};
  EXPECT_TRUE(::lstat("out.sock", &st) == 0 && S_ISSOCK(st.st_mode));
}

TEST(OutputTarget, AFifoWithoutAReaderIsAFileErrorAfterAFewSeconds) {
  test::TempDir dir;
  ASSERT_EQ(::mkfifo("lp.fifo", 0666), 0);
  const std::uint8_t byte = 0x1B;
  try {
    files::WriteFileAtomic("lp.fifo", std::span(&byte, 1));
    ADD_FAILURE() << "no error";
  } catch (const FileError& error) {
    EXPECT_EQ(std::string(error.what()), "Cannot write lp.fifo");
  }
  struct stat st {};
  EXPECT_TRUE(::lstat("lp.fifo", &st) == 0 && S_ISFIFO(st.st_mode));
}

// The wait for a FIFO's reader on a clock that moves only by its sleeps: the
// whole wait and not a step more without a reader, and the open at the first
// try after a reader has come.
TEST(OutputTarget, AFifosReaderIsWaitedForOnTheClockGiven) {
  test::TempDir dir;
  ASSERT_EQ(::mkfifo("lp.fifo", 0666), 0);
  test::FakeClock alone;
  EXPECT_THROW(files::OpenOutputStream("lp.fifo", "lp.fifo", alone), FileError);
  EXPECT_EQ(alone.slept, std::int64_t{files::kStreamReaderWaitMs} * 1'000'000);

  // A reader opens the FIFO once a second has passed on the clock.
  struct ReaderAfterASecond : test::FakeClock {
    int reader = -1;
    void Sleep(WallDuration span) override {
      FakeClock::Sleep(span);
      if (reader < 0 && now >= 1'000'000'000) reader = ::open("lp.fifo", O_RDONLY | O_NONBLOCK);
    }
  } clock;
  const int fd = files::OpenOutputStream("lp.fifo", "lp.fifo", clock);
  ASSERT_GE(fd, 0);
  ASSERT_GE(clock.reader, 0);
  EXPECT_EQ(clock.slept, 1'000'000'000);
  const std::uint8_t byte = 0x1B;
  EXPECT_TRUE(files::WriteAllTo(fd, std::span(&byte, 1)));
  std::uint8_t got = 0;
  EXPECT_EQ(::read(clock.reader, &got, 1), 1);
  EXPECT_EQ(got, byte);
  ::close(fd);
  ::close(clock.reader);
}

}  // namespace
}  // namespace quavel
