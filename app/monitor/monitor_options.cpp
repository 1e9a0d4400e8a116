// The command line; see monitor_options.h.
#include "app/monitor/monitor_options.h"

#include <charconv>

#include "platform/device/interface_device.h"

namespace quavel::monitor {

// Holds the help text and turns the command line into a MonitorOptions or a one-line error.
// Parsing goes through the words once, left to right, and stops at the first bad one; rules that
// involve several words, such as --json against --quiet or a missing input, are checked after the
// loop. The text here repeats defaults and limits that are set elsewhere, so a change to either
// needs the other.
const char* MonitorUsage() {
  return "usage: quavel-monitor [OPTIONS] INPUT\n"
         "\n"
         "Receives every picture in INPUT without an operator: SSTV pictures by\n"
         "their mode header (Robot B/W 8 and 36, Robot 36 and 72, Scottie 1 and 2)\n"
         "and 480-line fax by its start signal, each with the operator program's own\n"
         "receive routine; fits each picture's clock error and receives it again\n"
         "straight; saves it and updates a gallery page. AVT 94 pictures carry no\n"
         "header and are not found; a header of another mode is logged by name.\n"
         "\n"
         "INPUT\n"
         "  FILE        an audio file (any format and rate libsndfile reads)\n"
         "  -           an audio stream (WAV) on standard input\n"
         "  soundcard   the sound card (QUAVEL_AUDIO_IN names the capture device)\n"
         "\n"
         "OPTIONS\n"
         "  --out DIR        where pictures go (default ./received, made if missing)\n"
         "  --clock-ppm N    receive with the interface clock N ppm fast (+) or slow\n"
         "                   (-), -2000..2000, instead of fitting each picture\n"
         "  --exec PROGRAM   run PROGRAM after each picture with the saved files'\n"
         "                   paths as arguments (PNG first); not through a shell,\n"
         "                   not waited for\n"
         "  --json           log one JSON object per line\n"
         "  --quiet          log nothing (errors still go to standard error)\n"
         "  --help           this text\n"
         "\n"
         "Each picture is saved as rxNNNNNN.stv (SSTV) or rxNNNNNN.a and .b (fax),\n"
         "which the operator program's load lists, and as\n"
         "YYYYMMDD-HHMMSSZ-MODE.png with a thumbnail; index.html shows them all.\n"
         "\n"
         "Exit status: 0 input ended (or SIGINT/SIGTERM) with every picture saved;\n"
         "1 a picture could not be saved or the input failed midway; 2 bad options\n"
         "or an input that cannot be opened.\n";
}

std::variant<MonitorOptions, std::string> ParseMonitorOptions(const std::vector<std::string>& arguments) {
  MonitorOptions options;
  bool inputGiven = false;
  bool json = false, quiet = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    // The word after an option, taken as its value.
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= arguments.size()) return std::nullopt;
      // Moves the loop's own index on, so the value is not read again as an option or input. The
      // word is taken whatever it looks like, which is what lets --clock-ppm accept -50.
      return arguments[++i];
    };
    if (a == "--help" || a == "-h") {
      // Parsing goes on after --help, so a later bad option is still reported as an error.
      options.help = true;
    } else if (a == "--json") {
      json = true;
    } else if (a == "--quiet") {
      quiet = true;
    } else if (a == "--out") {
      const auto v = value();
      if (!v || v->empty()) return std::string("--out needs a folder");
      // When an option is repeated, the last value wins.
      options.outDir = *v;
    } else if (a == "--exec") {
      const auto v = value();
      if (!v || v->empty()) return std::string("--exec needs a program");
      options.exec = *v;
    } else if (a == "--clock-ppm") {
      const auto v = value();
      if (!v) return std::string("--clock-ppm needs a whole number -2000..2000");
      int ppm = 0;
      const char* end = v->data() + v->size();
      // from_chars does not accept a leading plus, so it is stepped over here: +50 is parsed as
      // 50.
      const char* from = v->data() + (!v->empty() && (*v)[0] == '+' ? 1 : 0);
      const auto [ptr, ec] = std::from_chars(from, end, ppm);
      // The whole word must be used up: 12abc stops at the a and is refused, a lone + has no
      // digits, and a number too large for int sets ec.
      if (v->empty() || ec != std::errc{} || ptr != end || ppm < -kClockPpmLimit || ppm > kClockPpmLimit)
        return "--clock-ppm: \"" + *v + "\" is not a whole number -2000..2000";
      options.clockPpm = ppm;
    } else if (a.size() > 1 && a[0] == '-' && a != "-") {
      return "unknown option " + a + " (see --help)";
    } else if (inputGiven) {
      return "one input only (\"" + options.input + "\" and \"" + a + "\")";
    } else {
      options.input = a;
      // A flag and not a test for an empty string: an empty argument also counts as the one input.
      inputGiven = true;
    }
  }
  if (json && quiet) return std::string("--json and --quiet exclude each other");
  // Both flags set has been refused above, so the order of these tests does not matter.
  options.log = json ? LogStyle::Json : quiet ? LogStyle::Quiet : LogStyle::Text;
  // Help is the one request that needs no input; the caller must then look at help before using
  // the input.
  if (!inputGiven && !options.help) return std::string("no input: give an audio file, - or soundcard (see --help)");
  return options;
}

}  // namespace quavel::monitor
