// ListFiles: the wide directory listing of the load screens.
#include "store/list_files.h"

#include "console/console.h"
#include "platform/file_error.h"
#include "platform/files.h"
#include "platform/utf8.h"

namespace quavel {

namespace {

constexpr int kScreenColumns = 80;

// Counts characters, not bytes, so accented names still line up. Text already wider is returned
// uncut.
std::string PadTo(std::string text, std::size_t width) {
  const std::size_t length = Utf8Length(text);
  if (length < width) text.append(width - length, ' ');
  return text;
}

}  // namespace

std::string ListEntry(const std::string& name, bool isDirectory) {
  const auto point = name.rfind('.');
  // A name whose only point comes first, such as ".cfg", is all stem. With several points the last
  // one splits.
  const bool hasExtension = point != std::string::npos && point > 0;
  const std::string stem = hasExtension ? name.substr(0, point) : name;
  const std::string extension = hasExtension ? name.substr(point) : std::string();
  return PadTo(stem, 8) + PadTo(extension, 4) + (isDirectory ? "<DIR> " : "      ");
}

void ListFiles(Program& p, const std::string& pattern) {
  const std::vector<files::DirectoryEntry> entries = files::ListDirectory(pattern);
  // Thrown before anything is printed, so a failed listing adds nothing to the screen.
  if (entries.empty()) throw FileError("No files match " + pattern);
  Display& display = p.pc.display;
  display.Print(files::CurrentDirectory());
  display.LineBreak();
  int used = 0;
  for (const files::DirectoryEntry& entry : entries) {
    const std::string text = ListEntry(entry.name, entry.isDirectory);
    // Measured for each entry, since a long name exceeds the usual 18 columns.
    const int width = static_cast<int>(Utf8Length(text));
    // Four usual entries fill 72 columns and a fifth would need 90, so it starts a new line. An
    // entry wider than the screen doesn't cause an empty line before it when the line is still
    // unused.
    if (used > 0 && used + width > kScreenColumns) {
      display.LineBreak();
      used = 0;
    }
    display.Print(text);
    used += width;
  }
  display.LineBreak();
  display.Print(FormatNumber(static_cast<long>(files::FreeBytes())) + "Bytes free");
  display.LineBreak();
}

}  // namespace quavel
