// The fax picture screens of the file store: FaxLoad reads a picture pair
// name".a" (bank 6000h) and name".b" (bank 7000h) into FaxPlane and has the
// engine draw it; FaxSave writes the pair, both files staged beside the old
// ones and then renamed into place, so a failed write leaves the old pair.
#include "store/fax_files.h"

#include <array>

#include "console/console.h"
#include "display/frames.h"
#include "engine/engine_mode.h"
#include "platform/commit_journal.h"
#include "platform/files.h"
#include "store/ask_line.h"
#include "store/formats/memory_image.h"
#include "store/list_files.h"

namespace quavel {

namespace {

constexpr const char* kFaxListPattern = "????????.a";

}  // namespace

Screen FaxLoad(Program& p) {
  p.recoveryPoint = Screen::FaxMenu;
  Display& display = p.pc.display;
  display.ClearScreen();
  PrintCentred(p, "QUAVEL IMAGE LOAD");
  EmptyLines(p, 2);
  p.shell.lastFileName = kFaxListPattern;
  ListFiles(p, kFaxListPattern);
  EmptyLines(p, 1);
  PrintLine(p, "Enter file name (no extension) or <Q> to quit", 0);
  const std::string answer = AskLine(p, "");
  display.ClearScreen();
  if (IsQuitAnswer(answer)) return Screen::FaxMenu;
  DrawFaxDisplayFrame(p);
  p.shell.lastFileName = answer + ".a";
  files::RepairFolderOf(p.shell.lastFileName);  // a pair save cut short there is undone first
  LoadBankFile(p.pc.banks, p.shell.lastFileName, kFaxBankLow);
  p.shell.lastFileName = answer + ".b";
  LoadBankFile(p.pc.banks, p.shell.lastFileName, kFaxBankHigh);
  p.shell.engineMode = ModeByte(EngineMode::FaxRedraw);
  return Screen::CallEngine;
}

Screen FaxSave(Program& p) {
  p.errorFallback = Screen::FaxMenu;
  Display& display = p.pc.display;
  display.ClearScreen();
  PrintCentred(p, "QUAVEL IMAGE SAVE");
  EmptyLines(p, 2);
  PrintLine(p, "Input filename (no extension, 8 char. max.) or <Q> to quit", 0);
  const std::string answer = AskLine(p, "");
  display.ClearScreen();
  if (IsQuitAnswer(answer)) return Screen::FaxMenu;
  std::array<files::StagedFile, 2> staged{
      [&] {
        p.shell.lastFileName = answer + ".a";
        return files::StagedFile(p.shell.lastFileName, MemoryImageBytes(p.pc.banks, kFaxBankLow));
      }(),
      [&] {
        p.shell.lastFileName = answer + ".b";
        return files::StagedFile(p.shell.lastFileName, MemoryImageBytes(p.pc.banks, kFaxBankHigh));
      }(),
  };
  files::CommitStaged(staged);
  p.pc.host.Saved(answer + ".a and " + answer + ".b");
  return Screen::FaxMenu;
}

}  // namespace quavel
