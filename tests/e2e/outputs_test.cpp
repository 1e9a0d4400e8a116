// What stands at an output's name decides how the programs write it: every
// output of quavel (statistics file, screen shot, screen text) and of
// quavel-pic (export, import, page) is run against a character device node,
// a FIFO with a reader and a directory, all made in a scratch folder. A node
// stays the node it was and gets the bytes; a directory is refused with one
// line and stays a directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "store/formats/memory_image.h"
#include "tests/store/store_helpers.h"
#include "tests/support/run_binary.h"
#include "tests/support/run_pic.h"
#include "tests/support/test_rig.h"

namespace quavel::test {
namespace {

namespace fs = std::filesystem;

enum class Node { CharDevice, Fifo, Directory };

// Reads a FIFO to its end on a thread of its own.
class FifoReader {
 public:
  explicit FifoReader(std::string path) : path_(std::move(path)), thread_([this] { Read(); }) {}
  ~FifoReader() { Finish(); }
  // The bytes read; a reader still waiting for a writer is released first.
  const std::string& Finish() {
    if (thread_.joinable()) {
      const int writer = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0) ::close(writer);
      thread_.join();
    }
    return bytes_;
  }

 private:
  void Read() {
    const int fd = ::open(path_.c_str(), O_RDONLY);
    if (fd < 0) return;
    char chunk[4096];
    ssize_t n;
    while ((n = ::read(fd, chunk, sizeof chunk)) > 0) bytes_.append(chunk, static_cast<std::size_t>(n));
    ::close(fd);
  }
  std::string path_;
  std::string bytes_;
  std::thread thread_;
};

bool MadeAs(const std::string& path, Node node) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return false;
  switch (node) {
    case Node::CharDevice: return S_ISCHR(st.st_mode);
    case Node::Fifo: return S_ISFIFO(st.st_mode);
    case Node::Directory: return S_ISDIR(st.st_mode);
  }
  return false;
}

// Makes the node at `path`; false when the system does not let us (mknod
// needs root).
bool Make(const std::string& path, Node node) {
  switch (node) {
    case Node::CharDevice: return ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;  // a null device
    case Node::Fifo: return ::mkfifo(path.c_str(), 0666) == 0;
    case Node::Directory: return ::mkdir(path.c_str(), 0777) == 0;
  }
  return false;
}

struct Output {
  const char* name;
  const char* nodeName;       // the name the node gets (some outputs add an extension)
  std::string expectedStart;  // the first bytes a FIFO reader must get
  // Runs the program with its output at `path`: true when it reported success.
  bool (*run)(const std::string& path, std::string* error);
};

bool RunQuavel(std::map<std::string, std::string> env, const std::string& script, std::string* error, bool statsOnly) {
  BinaryRun run;
  run.environment = {{"QUAVEL_DISPLAY", "headless"}, {"QUAVEL_RX", "silence"}, {"QUAVEL_TX", "none"}};
  run.environment.merge(env);
  run.keyScript = script;
  const BinaryResult result = RunQuavelBinary(run);
  *error = result.stderrText;
  // A script that runs out ends with status 3 after a good run.
  return result.status == 3 && (!statsOnly || result.stderrText.find("QUAVEL_STATS") == std::string::npos);
}

bool Stats(const std::string& path, std::string* error) { return RunQuavel({{"QUAVEL_STATS", path}}, "", error, true); }
bool Shot(const std::string& path, std::string* error) { return RunQuavel({}, "{shot " + path + "}", error, false); }
bool ScreenText(const std::string& path, std::string* error) {
  return RunQuavel({}, "{screen " + path + "}", error, false);
}

bool Pic(const std::vector<std::string>& args, std::string* error) {
  const PicRun run = RunPic(args);
  *error = run.err;
  return run.status == 0;
}

bool Export(const std::string& path, std::string* error) { return Pic({"export", "in.stv", path}, error); }
bool Import(const std::string& path, std::string* error) {
  return Pic({"import", "--sstv", "in.png", path.substr(0, path.size() - 4)}, error);
}
bool Page(const std::string& path, std::string* error) { return Pic({"page", "lpt1.bin", path}, error); }

const std::string kPng = "\x89PNG";

class OutputAtANode : public ::testing::TestWithParam<std::tuple<Output, Node>> {};

TEST_P(OutputAtANode, NodesAreWrittenDirectlyAndDirectoriesRefused) {
  const auto& [output, node] = GetParam();
  TempDir dir;
  // Inputs of quavel-pic: a picture, a PNG of it and a small printer stream.
  PutBytes("in.stv", MemoryImageBytes(Banks{}, kFrameBank));
  std::string error;
  ASSERT_TRUE(Pic({"export", "in.stv", "in.png"}, &error)) << error;
  PutBytes("lpt1.bin", Bytes{0x1B, 'E', 0x1B, 'E'});

  const std::string path = (dir.path() / "nodes" / output.nodeName).string();
  fs::create_directory("nodes");
  if (!Make(path, node)) GTEST_SKIP() << "cannot make a node here (mknod needs root)";
  std::optional<FifoReader> reader;
  if (node == Node::Fifo) reader.emplace(path);
  const bool ok = output.run(path, &error);
  const std::string received = reader ? reader->Finish() : std::string();

  EXPECT_TRUE(MadeAs(path, node)) << "the node was replaced";
  EXPECT_EQ(std::distance(fs::directory_iterator("nodes"), fs::directory_iterator{}), 1) << "something beside the node";
  if (node == Node::Directory) {
    EXPECT_FALSE(ok) << "writing over a directory was reported as done";
    std::size_t lines = 0;
    for (const std::string& line : Lines(error)) lines += line.find(output.nodeName) != std::string::npos;
    EXPECT_EQ(lines, 1u) << "not one line naming the output: " << error;
    return;
  }
  EXPECT_TRUE(ok) << error;
  if (node == Node::Fifo) {
    EXPECT_TRUE(received.starts_with(output.expectedStart)) << received.substr(0, 16);
  }
}

const Output kOutputs[] = {
    {"Statistics", "stats", "exit_status 3", Stats}, {"ScreenShot", "shot", kPng, Shot},
    {"ScreenText", "text", "", ScreenText},          {"PictureExport", "export", kPng, Export},
    {"PictureImport", "import.stv", "\xFD", Import}, {"PageRender", "page", kPng, Page},
};

std::string CaseName(const ::testing::TestParamInfo<std::tuple<Output, Node>>& info) {
  static const char* const kNodes[] = {"CharDevice", "Fifo", "Directory"};
  return std::string(std::get<0>(info.param).name) + kNodes[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(EveryOutput, OutputAtANode,
                         ::testing::Combine(::testing::ValuesIn(kOutputs),
                                            ::testing::Values(Node::CharDevice, Node::Fifo, Node::Directory)),
                         CaseName);

}  // namespace
}  // namespace quavel::test
