// The SSTV picture repair. A six-dot marker left of the picture shows the
// marked row; "A" moves that row one dot left, "U" and "D" move the marker,
// "Q" ends. The frame is then written to "repair.stv" and the operator is
// asked whether it replaces the file last used. "repair.stv" is deleted only
// once the chosen answer's file operation has succeeded, so a failure leaves
// the repaired picture on disk and every other file as it was.
#include "display/repair.h"

#include "console/console.h"
#include "platform/files.h"
#include "store/formats/memory_image.h"

namespace quavel {

namespace {

constexpr const char* kRepairFile = "repair.stv";
constexpr int kFirstShiftedX = 37;
constexpr int kLastX = 319;
constexpr int kLastRow = 199;
constexpr int kMarkerFirstX = 30;
constexpr int kMarkerLastX = 35;
constexpr std::uint8_t kMarkerColour = 50;
constexpr std::uint8_t kBlack = 0;

void DrawMarker(Display& d, int row, std::uint8_t colour) {
  for (int x = kMarkerFirstX; x <= kMarkerLastX; ++x) d.SetDot(x, row, colour);
}

// Marks and shifts rows until "Q"; "U" on row 0 and "D" on row 199 keep the marker.
void MarkAndShift(Program& p) {
  Display& d = p.pc.display;
  int repairRow = 0;
  DrawMarker(d, repairRow, kMarkerColour);
  for (;;) {
    switch (ReadKeyDirect(p)) {
      case U'A': ShiftRowLeft(p, repairRow); break;
      case U'Q': return;
      case U'U':
        DrawMarker(d, repairRow, kBlack);
        if (repairRow > 0) --repairRow;
        DrawMarker(d, repairRow, kMarkerColour);
        break;
      case U'D':
        DrawMarker(d, repairRow, kBlack);
        if (repairRow < kLastRow) ++repairRow;
        DrawMarker(d, repairRow, kMarkerColour);
        break;
      default: break;
    }
  }
}

}  // namespace

void ShiftRowLeft(Program& p, int row) {
  Display& d = p.pc.display;
  for (int x = kFirstShiftedX; x < kLastX; ++x) d.SetDot(x, row, d.Dot(x + 1, row).value_or(kBlack));
  d.SetDot(kLastX, row, kBlack);
}

// The repair screen: marking and shifting, then the Y/N question.
Screen RepairPicture(Program& p) {
  Display& d = p.pc.display;
  MarkAndShift(p);
  SaveBankFile(p.pc.banks, kRepairFile, kFrameBank);

  d.ClearScreen();
  PrintLine(p, "Replace " + p.shell.lastFileName + " with repair (Y/N)?");
  char32_t answer = 0;
  do {
    answer = ReadKeyDirect(p);
  } while (answer != U'Y' && answer != U'N');

  if (answer == U'Y') {
    LoadBankFile(p.pc.banks, kRepairFile, kFrameBank);
    SaveBankFile(p.pc.banks, p.shell.lastFileName, kFrameBank);
  } else {
    LoadBankFile(p.pc.banks, p.shell.lastFileName, kFrameBank);
  }
  d.MarkChanged();
  files::DeleteFile(kRepairFile);
  return Screen::SstvCommandLoop;
}

}  // namespace quavel
