// The command line; see pic_options.h. CLI11 reads it and checks each value;
// a refusal is one line naming the argument and what it accepts, followed by
// where the usage is.
#include "app/pic/pic_options.h"

#include <CLI/CLI.hpp>
#include <functional>
#include <memory>

namespace quavel::pic {

void DefineSendCommand(CLI::App& app, PicCommand& c, std::function<void()> chosen);  // send_options.cpp

namespace {

constexpr const char* kHint = " (quavel-pic --help shows the usage)";
constexpr const char* kColumns = "A:B with 0 <= A <= B <= 319";
constexpr const char* kSeconds = "a number of seconds from 0 to 60";
constexpr double kLongestPttTestSeconds = 60;

CLI::Validator FileName() {
  return {[](const std::string& name) { return name.empty() ? std::string("needs a file name") : std::string(); }, ""};
}

CLI::Validator Columns() {
  return {[](const std::string& text) {
            return ParseColumns(text) ? std::string() : "\"" + text + "\" is not " + std::string(kColumns);
          },
          ""};
}

CLI::Validator Seconds() {
  return {[](const std::string& text) {
            std::size_t used = 0;
            double seconds = 0;
            try {
              seconds = std::stod(text, &used);
            } catch (const std::exception&) {
              used = 0;
            }
            const bool good = used > 0 && used == text.size() && seconds > 0 && seconds <= kLongestPttTestSeconds;
            return good ? std::string() : "\"" + text + "\" is not " + std::string(kSeconds);
          },
          ""};
}

// The commands of `app` (the hidden "help" left out).
std::vector<const CLI::App*> Commands(const CLI::App* app) {
  return app->get_subcommands([](const CLI::App* command) { return !command->get_group().empty(); });
}

// The words after "quavel-pic" that name `command`: "ptt test".
std::string PathOf(const CLI::App* command) {
  std::string path;
  for (; command->get_parent() != nullptr; command = command->get_parent())
    path = command->get_name() + (path.empty() ? "" : " " + path);
  return path;
}

// "import [--sstv] IN.png OUT": the command, its flags and its arguments
// (options with values are told in its description).
std::string FormOf(const CLI::App* command) {
  std::string flags, arguments;
  for (const CLI::Option* option : command->get_options()) {
    if (option == command->get_help_ptr()) continue;
    if (option->get_positional()) {
      const std::string name = option->get_name(true, false);
      arguments += " " + (option->get_required() ? name : "[" + name + "]");
    } else if (option->get_expected_max() == 0) {
      flags += " [" + option->get_name() + "]";
    }
  }
  return "quavel-pic " + PathOf(command) + flags + arguments;
}

// The help: for the tool (or a command with commands of its own, "ptt"),
// each command's form with its description, then the footer; for a command,
// its form, description and arguments.
class PicHelp : public CLI::Formatter {
 public:
  PicHelp() {
    label("Positionals", "Arguments");
    column_width(18);
  }
  std::string make_usage(const CLI::App* app, std::string) const override {
    if (Commands(app).empty()) return "usage: " + FormOf(app) + "\n\n";
    const std::string path = PathOf(app);
    return "usage: quavel-pic " + (path.empty() ? "" : path + " ") + "COMMAND ARGUMENTS\n\n";
  }
  std::string make_subcommand(const CLI::App* command) const override {
    std::string text;
    for (const CLI::App* inner : Commands(command)) text += make_subcommand(inner);
    if (!text.empty()) return text;
    text = "  " + FormOf(command) + "\n      ";
    for (const char c : command->get_description()) text += c == '\n' ? std::string("\n      ") : std::string(1, c);
    return text + "\n";
  }
  std::string make_option_opts(const CLI::Option* option) const override {
    return option->get_option_text().empty() ? "" : " " + option->get_option_text();
  }
  std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override {
    if (Commands(app).empty())
      return make_usage(app, name) + make_description(app) + make_positionals(app) + make_groups(app, mode);
    std::string text = make_usage(app, name);
    for (const CLI::App* command : Commands(app)) text += make_subcommand(command);
    return text + make_footer(app);
  }
};

// The callback that records `a` as the command given.
std::function<void()> ActionOf(PicCommand& c, PicAction a) {
  return [&c, a] { c.action = a; };
}

// The picture commands (export, import, page) on `app`, read into `c`;
// `columns` gets the text of --columns.
void DefinePictureCommands(CLI::App& app, PicCommand& c, std::string& columns) {
  const auto action = [&c](PicAction a) { return ActionOf(c, a); };
  CLI::App* exporting = app.add_subcommand("export",
                                           "A fax picture pair (IN.a and IN.b; IN may name either file) as a\n"
                                           "512x480 grey PNG of the 16 fax levels, or an SSTV picture (IN.stv)\n"
                                           "as a 320x200 grey PNG as the SSTV screen shows it.");
  exporting->callback(action(PicAction::Export));
  exporting->add_option("IN", c.input, "the picture")->required()->check(FileName());
  exporting->add_option("OUT.png", c.output, "the PNG written")->required()->check(FileName());

  CLI::App* importing = app.add_subcommand("import",
                                           "Any PNG, colour or grey, any size, scaled to fit keeping its aspect:\n"
                                           "a fax picture pair OUT.a and OUT.b of 16 greys on white, or with\n"
                                           "--sstv the SSTV picture OUT.stv, in columns 64..295 (the columns\n"
                                           "both transmitters send) on black; a PNG of exactly 320x200 fills the\n"
                                           "whole frame.\n"
                                           "--columns A:B (with --sstv) fills columns A..B (0 <= A <= B <= 319)\n"
                                           "instead; the 36-second mode sends 64..319, the 8-second one 57..295.");
  importing->callback(action(PicAction::Import));
  CLI::Option* sstv = importing->add_flag("--sstv", c.sstv, "an SSTV picture OUT.stv instead of a fax pair");
  importing->add_option("--columns", columns, "the columns the picture fills (with --sstv)")
      ->option_text("A:B")
      ->type_name(kColumns)
      ->check(Columns())
      ->needs(sstv);
  importing->add_option("IN.png", c.input, "the PNG read")->required()->check(FileName());
  importing->add_option("OUT", c.output, "the picture written")->required()->check(FileName());

  CLI::App* page = app.add_subcommand("page",
                                      "Renders a printer stream (lpt1.bin) into a grey PNG of its 300-dpi\n"
                                      "US Letter page.");
  page->callback(action(PicAction::Page));
  page->add_option("STREAM", c.input, "the printer stream")->required()->check(FileName());
  page->add_option("OUT.png", c.output, "the PNG written")->required()->check(FileName());
}

// The station's commands (audio, settings, ptt test, ptt off) on `app`.
void DefineStationCommands(CLI::App& app, PicCommand& c) {
  const auto action = [&c](PicAction a) { return ActionOf(c, a); };
  app.add_subcommand("audio",
                     "Lists the sound card's capture and playback devices by the names\n"
                     "QUAVEL_AUDIO_IN and QUAVEL_AUDIO_OUT take.")
      ->callback(action(PicAction::Audio));

  app.add_subcommand("settings",
                     "Prints the settings in force (the QUAVEL_* variables and STATION) and\n"
                     "where each comes from: the environment, a line of the settings file\n"
                     "(~/.config/quavel/settings), or the default.")
      ->callback(action(PicAction::Settings));

  CLI::App* ptt = app.add_subcommand("ptt", "Checks the transmitter's keying (QUAVEL_PTT).");
  ptt->require_subcommand(1);
  CLI::App* test = ptt->add_subcommand("test",
                                       "Keys the transmitter as QUAVEL_PTT says, holds it SECONDS (default 1),\n"
                                       "unkeys, and prints what the rig reported; status 1 when it disagrees.");
  test->callback(action(PicAction::PttTest));
  test->add_option("SECONDS", c.seconds, "how long it is held keyed (default 1, at most 60)")
      ->type_name(kSeconds)
      ->check(Seconds());
  ptt->add_subcommand("off", "Unkeys the transmitter QUAVEL_PTT names (a rig left keyed).")
      ->callback(action(PicAction::PttOff));
}

// The commands on `app`, read into `c`; `columns` gets the text of --columns.
void DefineCommands(CLI::App& app, PicCommand& c, std::string& columns) {
  app.formatter(std::make_shared<PicHelp>());
  app.set_help_flag("-h,--help", "this text");
  app.footer(
      "\nOutputs are written beside their names and renamed into place; on any\n"
      "failure nothing is written and the status is 2. \"quavel-pic COMMAND --help\"\n"
      "shows a command's arguments.");
  DefinePictureCommands(app, c, columns);
  DefineStationCommands(app, c);
  DefineSendCommand(app, c, ActionOf(c, PicAction::Send));
  // "quavel-pic help" is --help.
  app.add_subcommand("help")->group("")->callback([&app, &c] {
    c.action = PicAction::Help;
    c.help = app.get_formatter()->make_help(&app, app.get_name(), CLI::AppFormatMode::Normal);
  });
}

// The line for a command line CLI11 refused, the usage hint left out:
// "--columns needs A:B ...", "--columns: \"1\" is not A:B ...", "\"x\" is
// not an argument of quavel-pic audio".
std::string RefusalLine(const CLI::App& app, const CLI::ParseError& error) {
  const CLI::App* command = &app;  // the command the words went to
  while (!command->get_subcommands().empty()) command = command->get_subcommands().front();
  const std::string text = error.what();
  const auto colon = text.find(": ");
  const std::string name = text.substr(0, colon);
  const CLI::Option* option = command->get_option_no_throw(name);
  if (option && dynamic_cast<const CLI::ArgumentMismatch*>(&error)) return name + " needs " + option->get_type_name();
  if (colon != std::string::npos && text.compare(colon, 8, ": needs ") == 0) return name + text.substr(colon + 1);
  if (colon != std::string::npos && dynamic_cast<const CLI::ExtrasError*>(&error))
    return "\"" + text.substr(colon + 2) + "\" is not an argument of " + FormOf(command);
  if (dynamic_cast<const CLI::RequiredError*>(&error) && !Commands(command).empty()) {
    std::string choices;  // a command that takes a command of its own ("ptt") was given none
    for (const CLI::App* inner : Commands(command)) choices += (choices.empty() ? "" : " or ") + inner->get_name();
    return PathOf(command) + " needs " + choices;
  }
  return text;
}

}  // namespace

std::variant<PicCommand, std::string> ParsePicCommand(const std::vector<std::string>& arguments) {
  CLI::App app{"", "quavel-pic"};
  PicCommand command;
  std::string columns;
  DefineCommands(app, command, columns);
  app.allow_extras();  // an unknown command, told below
  try {
    // CLI11 takes the words last first.
    app.parse(std::vector<std::string>(arguments.rbegin(), arguments.rend()));
  } catch (const CLI::CallForHelp&) {
    command.action = PicAction::Help;
    command.help = app.help();  // of the command it follows, if any
    return command;
  } catch (const CLI::ParseError& error) {
    return RefusalLine(app, error) + kHint;
  }
  if (app.get_subcommands().empty()) {
    if (arguments.empty()) return std::string("no command given") + kHint;
    return "unknown command \"" + arguments.front() + "\"" + kHint;
  }
  if (!app.remaining().empty()) return "unknown argument \"" + app.remaining().front() + "\"" + kHint;
  if (!columns.empty()) command.columns = ParseColumns(columns);
  if (command.action == PicAction::Send)
    if (auto refused = CheckSendRequest(command.send)) return *refused + kHint;
  return command;
}

}  // namespace quavel::pic
