// Where the pictures lie. The SSTV frame is the mode-13h display memory (bank
// A000h): row r, column c at offset 320 r + c. The fax picture is 480 lines of
// 512 dots on the mode-12h screen, at columns 128..639; the columns left of it
// hold the command column.
#pragma once

namespace quavel {

inline constexpr int kFrameWidth = 320;  // SSTV frame: dots a row, the offset from one row to the next
inline constexpr int kFrameRows = 200;

inline constexpr int kScreenWidthDots = 640;  // the mode-12h screen
inline constexpr int kScreenHeightDots = 480;
inline constexpr int kFaxFirstColumn = 128;  // first screen column of the fax picture
inline constexpr int kFaxLines = 480;        // fax lines, one a screen row

}  // namespace quavel
