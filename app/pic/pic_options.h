// The command line of quavel-pic: a command and its arguments.
//
//   quavel-pic export IN OUT.png
//   quavel-pic import [--sstv [--columns A:B]] IN.png OUT
//   quavel-pic page STREAM OUT.png
//   quavel-pic audio
//   quavel-pic settings
//   quavel-pic ptt test [SECONDS] | quavel-pic ptt off
//   quavel-pic send MODE PICTURE [options] | quavel-pic send --list
//   quavel-pic --help
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/pic/pic_commands.h"
#include "app/pic/send_request.h"

namespace quavel::pic {

enum class PicAction { Help, Export, Import, Page, Audio, Settings, PttTest, PttOff, Send };

struct PicCommand {
  PicAction action = PicAction::Help;
  std::string input, output;  // export, import, page
  bool sstv = false;          // import
  std::optional<ColumnRange> columns;
  double seconds = 1;  // ptt test: how long the transmitter is held keyed
  SendRequest send;
  std::string help;    // Help: the text, of the whole tool or of the command asked about
};

// The command of `arguments` (the program name left out), or one line saying
// what is wrong: the option or argument and what it accepts.
std::variant<PicCommand, std::string> ParsePicCommand(const std::vector<std::string>& arguments);

}  // namespace quavel::pic
