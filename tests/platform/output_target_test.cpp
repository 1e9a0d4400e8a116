// The output rule at the file layer: a socket at an output's name is
// connected to and written, a FIFO without a reader is given up after a few
// seconds, and neither is ever replaced by a file.
#include "platform/output_target.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "platform/file_error.h"
#include "platform/files.h"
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

}  // namespace
}  // namespace quavel
