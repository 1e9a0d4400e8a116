// quavel-pic: the companion tool for pictures and printed pages. It turns the
// program's picture files into PNG files and back, and renders a printer
// stream into a picture of its page.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/pic/pcl_render.h"
#include "app/pic/pic_commands.h"
#include "platform/commit_journal.h"
#include "platform/file_error.h"
#include "platform/held_signals.h"
#include "platform/terminal_text.h"

namespace quavel::pic {
// Turns the command line into one command and an exit status. main repairs the folders concerned,
// answers help, audio and ptt itself and leaves the other commands to Run, which sorts options
// from operands, checks them and calls the picture functions. Run returns nothing: a failure
// leaves it as an exception, which main prints on standard error and turns into status 2. audio
// and ptt bring their own status.
int ListAudioDevices();                                    // audio_list.cpp
int PttCommand(const std::vector<std::string>& operands);  // ptt_command.cpp
}  // namespace quavel::pic

namespace {

constexpr int kStatusOk = 0;
constexpr int kStatusBad = 2;

// Nothing ties this text to the parsing, so a change to the options in Run or to the commands in
// main has to be repeated here.
constexpr const char* kUsage =
    "usage: quavel-pic COMMAND ARGUMENTS\n"
    "\n"
    "  quavel-pic export IN OUT.png\n"
    "      A fax picture pair (IN.a and IN.b; IN may name either file) as a\n"
    "      512x480 grey PNG of the 16 fax levels, or an SSTV picture (IN.stv)\n"
    "      as a 320x200 grey PNG as the SSTV screen shows it.\n"
    "  quavel-pic import [--sstv] IN.png OUT\n"
    "      Any PNG, colour or grey, any size, scaled to fit keeping its aspect:\n"
    "      a fax picture pair OUT.a and OUT.b of 16 greys on white, or with\n"
    "      --sstv the SSTV picture OUT.stv, in columns 64..295 (the columns\n"
    "      both transmitters send) on black; a PNG of exactly 320x200 fills the\n"
    "      whole frame.\n"
    "      --columns A:B (with --sstv) fills columns A..B (0 <= A <= B <= 319)\n"
    "      instead; the 36-second mode sends 64..319, the 8-second one 57..295.\n"
    "  quavel-pic page STREAM OUT.png\n"
    "      Renders a printer stream (lpt1.bin) into a grey PNG of its 300-dpi\n"
    "      US Letter page.\n"
    "  quavel-pic audio\n"
    "      Lists the sound card's capture and playback devices by the names\n"
    "      QUAVEL_AUDIO_IN and QUAVEL_AUDIO_OUT take.\n"
    "  quavel-pic ptt test [SECONDS]\n"
    "      Keys the transmitter as QUAVEL_PTT says, holds it SECONDS (default 1),\n"
    "      unkeys, and prints what the rig reported; status 1 when it disagrees.\n"
    "  quavel-pic ptt off\n"
    "      Unkeys the transmitter QUAVEL_PTT names (a rig left keyed).\n"
    "\n"
    "Outputs are written beside their names and renamed into place; on any\n"
    "failure nothing is written and the status is 2.\n";

// Not derived from std::exception, so the general handler in main would not catch it; it needs the
// handler of its own.
struct UsageError {
  std::string message;
};

// Messages can carry file names and arguments as typed, so control characters are escaped before
// they reach the terminal. The status is returned so that callers can write `return Fail(...)`.
int Fail(const std::string& message) {
  std::fprintf(stderr, "quavel-pic: %s\n", quavel::EscapeControls(message).c_str());
  return kStatusBad;
}

// Runs the command in `args` (the program name left out).
void Run(const std::vector<std::string>& args) {
  const std::string hint = " (quavel-pic --help shows the usage)";
  if (args.empty()) throw UsageError{"no command given" + hint};
  const std::string& command = args[0];
  std::vector<std::string> operands;
  bool sstv = false;
  std::optional<quavel::pic::ColumnRange> columns;
  // Options may stand before, between or after the operands; only the command has a fixed place.
  for (std::size_t i = 1; i < args.size(); ++i) {
    // With another command this test fails and the option falls through to the unknown-option
    // error below.
    if (args[i] == "--sstv" && command == "import") {
      sstv = true;
    } else if (args[i] == "--columns" && command == "import") {
      if (i + 1 == args.size()) throw UsageError{"--columns needs A:B" + hint};
      // The increment steps over the value, which would otherwise be taken for an operand; the
      // message below quotes it through the same index. If the option is repeated, the last one
      // counts.
      columns = quavel::pic::ParseColumns(args[++i]);
      if (!columns) throw UsageError{"--columns \"" + args[i] + "\" is not A:B with 0 <= A <= B <= 319" + hint};
    } else if (args[i].size() > 1 && args[i][0] == '-') {
      throw UsageError{"unknown option \"" + args[i] + "\" for " + command + hint};
    } else if (args[i].empty()) {
      throw UsageError{"an empty file name" + hint};
    } else {
      operands.push_back(args[i]);
    }
  }
  const auto needTwo = [&](const char* form) {
    if (operands.size() != 2) throw UsageError{std::string("usage: quavel-pic ") + form};
  };
  if (command == "export") {
    needTwo("export IN OUT.png");
    quavel::pic::ExportPicture(operands[0], operands[1]);
  } else if (command == "import") {
    needTwo("import [--sstv [--columns A:B]] IN.png OUT");
    // Checked only after the loop because --columns may come before --sstv.
    if (columns && !sstv) throw UsageError{"--columns goes with --sstv" + hint};
    quavel::pic::ImportPicture(operands[0], operands[1], sstv, columns);
  } else if (command == "page") {
    needTwo("page STREAM OUT.png");
    quavel::pic::RenderPage(operands[0], operands[1]);
  } else {
    // Options are looked at first, so a misspelt command followed by an option is reported for the
    // option.
    throw UsageError{"unknown command \"" + command + "\"" + hint};
  }
}

}  // namespace

int main(int argc, char** argv) {
  quavel::files::IgnoreBrokenPipes();
  std::vector<std::string> args(argv + 1, argv + argc);
  // Saves an earlier run could not finish, where this one reads and writes.
  quavel::files::RepairDirectory(".");
  // Starts after the command word. Names without a slash lie in the current directory, which has
  // just been repaired.
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i].find('/') != std::string::npos) quavel::files::RepairFolderOf(args[i]);
  }
  // Help is given only when it is the sole argument; with more words after it, it reaches Run and
  // is refused as an unknown command.
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h" || args[0] == "help")) {
    std::fputs(kUsage, stdout);
    return kStatusOk;
  }
  if (!args.empty() && args[0] == "audio") {
    if (args.size() != 1) return Fail("usage: quavel-pic audio");
    return quavel::pic::ListAudioDevices();
  }
  // The status passes through unchanged, which lets `ptt test` report 1 for a rig that disagrees.
  if (!args.empty() && args[0] == "ptt") return quavel::pic::PttCommand({args.begin() + 1, args.end()});
  try {
    Run(args);
  } catch (const UsageError& error) {
    return Fail(error.message);
  } catch (const quavel::FileError& error) {
    return Fail(error.what());
  } catch (const quavel::PclError& error) {
    // The handlers go from the tool's own errors to the general one, which takes what remains,
    // such as a failed allocation.
    return Fail(error.what());
  } catch (const std::exception& error) {
    return Fail(error.what());
  }
  return kStatusOk;
}
