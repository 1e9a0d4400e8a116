// The working copy's save and restore; see working_copy.h.
#include "display/working_copy.h"

#include <algorithm>

#include "console/console.h"
#include "platform/file_error.h"
#include "store/formats/memory_image.h"
#include "store/sstv_files.h"

namespace quavel {

namespace {

constexpr int kLineRow = 24;
constexpr int kHintRow = 23;
constexpr int kTopDotOfHint = 176;  // rows 23 and 24 of the 8-dot text cells
constexpr int kTopDotOfLine = 184;
constexpr int kScreenColumns = 40;

}  // namespace

void ShowLineOverPicture(Program& p, const std::string& line, const std::string& hint) {
  Display& d = p.pc.display;
  // Row 24 starts at dot 23 * 8 = 184 and row 23 at 176, so the saved block reaches up only as far
  // as text will be printed, and always down to dot 199.
  const int top = hint.empty() ? kTopDotOfLine : kTopDotOfHint;
  const DotBlock saved = d.CopyOut(0, top, 319, 199);
  const int savedRow = d.CursorRow(), savedColumn = d.CursorColumn();
  if (!hint.empty()) {
    d.MoveCursor(kHintRow, 1);
    PrintLine(p, hint.substr(0, kScreenColumns), 0);
  }
  d.MoveCursor(kLineRow, 1);
  PrintLine(p, line.substr(0, kScreenColumns), 0);  // one row of the 40-column screen
  ReadKeyDirect(p);
  d.CopyIn(0, top, saved);
  d.MoveCursor(savedRow, savedColumn);
}

bool SaveWorkingCopy(Program& p, const std::string& hint) {
  try {
    SaveBankFile(p.pc.banks, kSstvWorkingCopy, kFrameBank);
    // RestoreWorkingCopy prefers a held picture to the file, so one left from an earlier failure
    // would hide the picture just written.
    p.heldPicture.clear();
    return true;
  } catch (const FileError& error) {
    const BankBytes& frame = p.pc.banks[kFrameBank];
    // Copied before the error is shown, because the message is drawn over this same picture.
    p.heldPicture.assign(frame.begin(), frame.end());
    ShowLineOverPicture(p, error.what(), hint);
    return false;
  }
}

void RestoreWorkingCopy(Program& p) {
  // The held picture is not cleared here, so repeated restores give the same picture until a save
  // succeeds.
  if (p.heldPicture.empty()) {
    LoadBankFile(p.pc.banks, kSstvWorkingCopy, kFrameBank);
    return;
  }
  BankBytes& frame = p.pc.banks[kFrameBank];
  // The smaller size bounds the copy, keeping it inside both buffers.
  std::copy_n(p.heldPicture.begin(), std::min(p.heldPicture.size(), frame.size()), frame.begin());
  p.pc.display.MarkChanged();
}

}  // namespace quavel
