// quavel-pic: the companion tool for pictures and printed pages. It turns the
// program's picture files into PNG files and back, and renders a printer
// stream into a picture of its page.
#include <cstdio>
#include <string>
#include <vector>

#include "app/common/settings_file.h"
#include "app/pic/pic_commands.h"
#include "app/pic/pic_options.h"
#include "platform/commit_journal.h"
#include "platform/held_signals.h"
#include "platform/terminal_text.h"

namespace quavel::pic {
int ListAudioDevices();                      // audio_list.cpp
int ShowSettings(const Settings& settings);  // settings_command.cpp
int PttCommand(bool off, double seconds);    // ptt_command.cpp
int SendCommand(const SendRequest& request);  // send_command.cpp
}  // namespace quavel::pic

namespace {

constexpr int kStatusOk = 0;
constexpr int kStatusBad = 2;

// Messages can carry file names and arguments as typed, so control characters are escaped before
// they reach the terminal. The status is returned so that callers can write `return Fail(...)`.
int Fail(const std::string& message) {
  std::fprintf(stderr, "quavel-pic: %s\n", quavel::EscapeControls(message).c_str());
  return kStatusBad;
}

// Runs a picture or page command; failures throw.
void RunFileCommand(const quavel::pic::PicCommand& c) {
  using quavel::pic::PicAction;
  if (c.action == PicAction::Export) quavel::pic::ExportPicture(c.input, c.output);
  if (c.action == PicAction::Import) quavel::pic::ImportPicture(c.input, c.output, c.sstv, c.columns);
  if (c.action == PicAction::Page) quavel::pic::RenderPage(c.input, c.output);
}

}  // namespace

int main(int argc, char** argv) {
  using quavel::pic::PicAction;
  quavel::files::IgnoreBrokenPipes();
  std::vector<std::string> args(argv + 1, argv + argc);
  const auto parsed = quavel::pic::ParsePicCommand(args);
  if (const auto* refused = std::get_if<std::string>(&parsed)) return Fail(*refused);
  const quavel::pic::PicCommand& command = std::get<quavel::pic::PicCommand>(parsed);
  switch (command.action) {
    case PicAction::Help: std::fputs(command.help.c_str(), stdout); return kStatusOk;
    default: break;
  }
  // The settings file, under the environment (help needs none of it).
  const auto settings = quavel::ReadProcessSettings();
  if (const auto* refused = std::get_if<quavel::Refusal>(&settings)) return Fail(refused->line);
  if (command.action == PicAction::Settings) return quavel::pic::ShowSettings(std::get<quavel::Settings>(settings));
  quavel::ApplySettings(std::get<quavel::Settings>(settings));
  switch (command.action) {
    case PicAction::Audio: return quavel::pic::ListAudioDevices();
    case PicAction::PttTest: return quavel::pic::PttCommand(false, command.seconds);
    case PicAction::PttOff: return quavel::pic::PttCommand(true, 0);
    case PicAction::Send: return quavel::pic::SendCommand(command.send);
    default: break;
  }
  // Saves an earlier run could not finish, where this file command reads and
  // writes (never for help, a refused command or the commands without files).
  quavel::files::RepairDirectory(".");
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i].find('/') != std::string::npos) quavel::files::RepairFolderOf(args[i]);
  }
  try {
    RunFileCommand(command);
  } catch (const std::exception& error) {
    return Fail(error.what());
  }
  return kStatusOk;
}
