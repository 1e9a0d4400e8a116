// The command line; see monitor_options.h. CLI11 reads it and checks each
// value; the lines of a refusal keep one form, "--out needs a folder" for a
// value missing and "--clock-ppm: \"x\" is not ..." for one refused.
#include "app/monitor/monitor_options.h"

#include <sys/stat.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <charconv>

#include "app/monitor/hooks.h"
#include "platform/device/interface_device.h"

namespace quavel::monitor {

namespace {

// What each value option accepts, as its refusals say.
constexpr const char* kFolder = "a folder";
constexpr const char* kProgram = "a program";
// The range is spelled out here and again in the help text of --clock-ppm, while WholeNumberWithin
// compares against kClockPpmLimit. A change of the limit has to reach all of them, or a refusal
// names the wrong range.
constexpr const char* kClockPpm = "a whole number -2000..2000";
constexpr const char* kRange = "full or studio";

// "needs ..." for an empty value (CLI11 puts the option's name in front).
CLI::Validator NotEmpty(const std::string& accepted) {
  // CLI11 takes an empty result as acceptance and any other text as the refusal. The phrase is
  // captured by value because the validator is kept by the option and runs after this function has
  // returned.
  return {[accepted](const std::string& text) { return text.empty() ? "needs " + accepted : std::string(); }, ""};
}

// A whole number in decimal within -limit..limit, written back plainly:
// CLI11's own reading would take "010" for octal.
CLI::Validator WholeNumberWithin(int limit, const std::string& accepted) {
  // The text comes in by non-const reference so that the plain form written at the end is what
  // CLI11 then converts; this works through transform().
  return {[limit, accepted](std::string& text) {
            int value = 0;
            const char* end = text.data() + text.size();
            // std::from_chars reads a minus sign but not a plus, so a leading plus is stepped over
            // here.
            const char* from = text.data() + (text.starts_with('+') ? 1 : 0);
            const auto [stop, error] = std::from_chars(from, end, value);
            // Reading has to reach the end of the text: "12x" gives 12 but stops at the x and is
            // refused. A number too large for an int comes back as an error, so it never gets as
            // far as the limit test.
            if (text.empty() || error != std::errc{} || stop != end || value < -limit || value > limit)
              return "\"" + text + "\" is not " + accepted;
            // "+010" is read as 10 and goes on to CLI11 as "10".
            text = std::to_string(value);
            return std::string();
          },
          ""};
}

// Lays out the --help text: the usage line first, then description, input, option groups and
// footer.
class MonitorHelp : public CLI::Formatter {
 public:
  MonitorHelp() {
    label("Positionals", "Input");
    column_width(20);
  }
  std::string make_usage(const CLI::App*, std::string) const override {
    return "usage: quavel-monitor [OPTIONS] INPUT\n\n";
  }
  // Shows just the option_text. The type names are left out of the help because here they hold the
  // wording RefusalLine uses, such as "a folder"; INPUT and the flags set no option_text and so
  // show nothing after their names.
  std::string make_option_opts(const CLI::Option* option) const override {
    return option->get_option_text().empty() ? "" : " " + option->get_option_text();
  }
  std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override {
    return make_usage(app, name) + make_description(app) + make_positionals(app) + make_groups(app, mode) + "\n" +
           make_footer(app);
  }
};

// Values that need a step between the command line and MonitorOptions: ParseMonitorOptions turns
// them into its range and log fields once parsing is done.
struct Flags {
  bool json = false, quiet = false;
  std::string range = "full";
};

// The monitor's options on `app`, read into `options` and `flags`.
void DefineOptions(CLI::App& app, MonitorOptions& options, Flags& flags) {
  // CLI11 keeps references to the variables bound below and writes to them during the parse, so
  // `options` and `flags` must live at least until it is over.
  app.formatter(std::make_shared<MonitorHelp>());
  app.description(
      "Receives every picture in INPUT without an operator: SSTV pictures by\n"
      "their mode header and 480-line fax by its start signal. Robot B/W 8 and\n"
      "36, Robot 36 and 72, Scottie 1 and 2 and the fax with the operator\n"
      "program's own receive routine; every colour mode (Robot 12, 24, 36, 72,\n"
      "Scottie 1, 2, DX, Martin 1, 2, PD 50 to 290, Wraase SC2-180, Pasokon P3,\n"
      "P5, P7) in colour too. Fits each picture's clock error and receives it\n"
      "again straight; reads the FSK ID after it; saves it and updates a gallery\n"
      "page. AVT 94 pictures carry no header and are not found; a header of\n"
      "another mode is logged by name.");
  app.footer(
      "Each SSTV picture is saved as rxNNNNNN.stv, which the operator program's\n"
      "load lists (a colour mode it does not receive: the picture's luminance,\n"
      "placed as quavel-pic import --sstv places a picture), and as\n"
      "YYYYMMDD-HHMMSSZ-MODE[_CALL].png, in colour at the mode's own size for a\n"
      "colour mode (the operator program's frame beside it as .grey.png), with\n"
      "a thumbnail; a fax as rxNNNNNN.a and .b and its PNG. CALL is the FSK ID\n"
      "heard after the picture. index.html shows them all, gallery.jsonl lists\n"
      "them across runs.\n"
      "\n"
      "Exit status: 0 input ended (or SIGINT/SIGTERM) with every picture saved;\n"
      "1 a picture could not be saved or the input failed midway; 2 bad options,\n"
      "an --out that cannot be a folder, or an input that cannot be opened.");
  app.set_help_flag("-h,--help", "this text");
  // Words CLI11 cannot place are then collected in remaining() instead of ending the parse with an
  // exception.
  app.allow_extras();  // told in the monitor's own words below
  app.add_option("INPUT", options.input,
                 "FILE       an audio file (any format and rate libsndfile reads)\n"
                 "-          an audio stream (WAV) on standard input\n"
                 "soundcard  the sound card (QUAVEL_AUDIO_IN names the capture device)");
  app.add_option("--out", options.outDir, "where pictures go (default ./received, made if missing)")
      ->option_text("DIR")
      ->type_name(kFolder)
      ->check(NotEmpty(kFolder));
  // Without this option the optional stays empty and each picture's clock is fitted. An explicit 0
  // is a value like any other: reception runs at 0 ppm and no fit is made.
  app.add_option("--clock-ppm", options.clockPpm,
                 "receive with the interface clock N ppm fast (+) or slow\n"
                 "(-), -2000..2000, instead of fitting each picture")
      ->option_text("N")
      ->type_name(kClockPpm)
      ->transform(WholeNumberWithin(kClockPpmLimit, kClockPpm));
  app.add_option("--exec", options.exec,
                 "run PROGRAM after each picture with the saved files'\n"
                 "paths as arguments (PNG first); not through a shell,\n"
                 "not waited for, at most " +
                     std::to_string(kMaxHooksRunning) +
                     " at once (the rest queued),\n"
                     "its output appended to hooks.log in the folder")
      ->option_text("PROGRAM")
      ->type_name(kProgram)
      ->check(NotEmpty(kProgram));
  // Taken as text and held to the two words here, which lets ParseMonitorOptions treat whatever is
  // not "studio" as full.
  app.add_option("--range", flags.range,
                 "the colour range of Robot and PD pictures: full (Y 0..255,\n"
                 "the default) or studio (Y 16..235)")
      ->option_text("full|studio")
      ->type_name(kRange)
      ->check(CLI::Validator(
          [](const std::string& text) {
            return text == "full" || text == "studio" ? std::string() : "\"" + text + "\" is not " + kRange;
          },
          ""));
  app.add_flag("--json", flags.json, "log one JSON object per line");
  app.add_flag("--quiet", flags.quiet, "log nothing (errors still go to standard error)");
}

// The line for a command line CLI11 refused.
std::string RefusalLine(const CLI::App& app, const CLI::ParseError& error) {
  // CLI11's messages for a single option read "name: reason"; the part before the first ": " is
  // looked up as an option name, and a message without one is passed on unchanged.
  const std::string text = error.what();
  const auto colon = text.find(": ");
  if (colon == std::string::npos) return text;
  const std::string name = text.substr(0, colon);
  const CLI::Option* option = app.get_option_no_throw(name);
  // A value missing altogether: CLI11's own wording is replaced by the option's type name, giving
  // "--out needs a folder".
  if (option && dynamic_cast<const CLI::ArgumentMismatch*>(&error)) return name + " needs " + option->get_type_name();
  // An empty value refused by NotEmpty arrives as "--out: needs a folder". Dropping the colon
  // gives the same line as for a missing value.
  if (text.compare(colon, 8, ": needs ") == 0) return name + text.substr(colon + 1);
  return text;
}

}  // namespace

// Nothing is parsed here; the two locals only give DefineOptions something to bind, so the help
// comes from the same definitions as the parse.
std::string MonitorUsage() {
  CLI::App app{"", "quavel-monitor"};
  MonitorOptions options;
  Flags flags;
  DefineOptions(app, options, flags);
  return app.help();
}

std::variant<MonitorOptions, std::string> ParseMonitorOptions(const std::vector<std::string>& arguments) {
  CLI::App app{"", "quavel-monitor"};
  MonitorOptions options;
  Flags flags;
  DefineOptions(app, options, flags);
  try {
    // CLI11 takes the words last first.
    app.parse(std::vector<std::string>(arguments.rbegin(), arguments.rend()));
  } catch (const CLI::CallForHelp&) {
    // CallForHelp is itself a ParseError, so its handler has to stand before the general one. The
    // other fields may be unset at this point; main looks at `help` before it uses them.
    options.help = true;
    return options;
  } catch (const CLI::ParseError& error) {
    return RefusalLine(app, error);
  }
  // Both branches return, so the first leftover word alone is reported. This runs before the test
  // for a missing INPUT, so a mistyped option is named even when no input was given.
  for (const std::string& extra : app.remaining()) {
    // A lone "-" means standard input, so the length test lets it count as a second input and not
    // as an unknown option.
    if (extra.size() > 1 && extra[0] == '-') return "unknown option " + extra + " (see --help)";
    return "one input only (\"" + options.input + "\" and \"" + extra + "\")";
  }
  if (flags.json && flags.quiet) return std::string("--json and --quiet exclude each other");
  if (app.count("INPUT") == 0) return std::string("no input: give an audio file, - or soundcard (see --help)");
  options.range = flags.range == "studio" ? colour::ColourRange::Studio : colour::ColourRange::Full;
  // With both flags together refused above, the order of these two tests does not matter.
  options.log = flags.json ? LogStyle::Json : flags.quiet ? LogStyle::Quiet : LogStyle::Text;
  return options;
}

std::optional<std::string> OutFolderRefusal(const std::string& folder) {
  struct stat st {};
  // lstat looks at the name itself and not at what a link points to, which is how a link that
  // leads nowhere is told apart from a missing folder.
  if (::lstat(folder.c_str(), &st) != 0) {
    // ENOTDIR means an earlier part of the path is not a folder, as in "notes.txt/pictures" where
    // notes.txt is a file.
    if (errno == ENOTDIR) return "--out: " + folder + " lies inside a file, not a folder";
    return std::nullopt;  // missing: made at the first picture; other trouble is told then
  }
  // Noted before the stat below, which overwrites `st` with the link's target. After that the one
  // S_ISDIR test serves plain names and links alike, and `link` only chooses the wording.
  const bool link = S_ISLNK(st.st_mode);
  if (link && ::stat(folder.c_str(), &st) != 0) return "--out: " + folder + " is a link that leads nowhere";
  if (!S_ISDIR(st.st_mode))
    return "--out: " + folder + (link ? " leads to a file, not a folder" : " is a file, not a folder");
  return std::nullopt;
}

}  // namespace quavel::monitor
