/*
 * Runs the program once in a folder of its own and gathers what it left there. RunQuavelBinary
 * writes the inputs, forks, waits for the end and then reads the captured output back. The result
 * it returns owns the folder, so File and FilesWritten can look into it for as long as the result
 * lives.
 */
#include "tests/support/run_binary.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace quavel::test {

namespace {

constexpr unsigned kGuardSeconds = 600;

void Put(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::optional<std::string> BinaryResult::File(const std::string& name) const {
  const auto path = dir_ / name;
  if (!std::filesystem::exists(path)) return std::nullopt;
  return Slurp(path);
}

std::vector<std::string> BinaryResult::FilesWritten() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    const std::string name = entry.path().filename().string();
    if (name == ".stderr" || name == ".stdout") continue;
    // An input stays out of the list even when the program rewrote it.
    if (std::find(inputs.begin(), inputs.end(), name) != inputs.end()) continue;
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

BinaryResult RunQuavelBinary(const BinaryRun& run) {
  BinaryResult result;
  const auto& dir = result.dir();

  std::map<std::string, std::string> environment = run.environment;
  if (run.keyScript) {
    Put(dir / "keys.txt", *run.keyScript);
    result.inputs.push_back("keys.txt");
    // emplace keeps a QUAVEL_KEYS value the test has set itself.
    environment.emplace("QUAVEL_KEYS", "keys.txt");
  }
  for (const auto& [name, bytes] : run.files) {
    Put(dir / name, bytes);
    result.inputs.push_back(name);
  }

  // The pointer arrays refer into these strings, so each string vector is filled completely before
  // its pointers are taken. All of it is ready before the fork, which leaves the child little but
  // system calls.
  std::vector<std::string> envStrings;
  for (const auto& [name, value] : environment) envStrings.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string binary = QUAVEL_BINARY;
  std::vector<std::string> argStrings{binary};
  argStrings.insert(argStrings.end(), run.arguments.begin(), run.arguments.end());
  std::vector<char*> argv;
  for (auto& s : argStrings) argv.push_back(s.data());
  argv.push_back(nullptr);
  const std::string errPath = (dir / ".stderr").string();
  const std::string outPath = (dir / ".stdout").string();
  const std::string dirPath = dir.string();

  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    if (chdir(dirPath.c_str()) != 0) _exit(126);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int in = open("/dev/null", O_RDONLY);
    if (err < 0 || out < 0 || in < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // A pending alarm survives execve, so SIGALRM ends a hung program and the status becomes -1.
    alarm(kGuardSeconds);  // a hung run is killed, never waited for forever
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  int wstatus = 0;
  // Repeats the wait when a signal interrupts it.
  while (waitpid(child, &wstatus, 0) < 0) {}
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  result.stderrText = Slurp(dir / ".stderr");
  result.stdoutText = Slurp(dir / ".stdout");
  return result;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : text) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  // Empty lines in the middle are kept: "a\n\nb" gives "a", "" and "b", while empty text gives no
  // lines.
  if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace quavel::test
