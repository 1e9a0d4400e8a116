// Reading the key script named by QUAVEL_KEYS.
//
// A regular file is a small text file read and checked whole at start; one
// larger than kMaxKeyScriptBytes is refused. A folder is refused. A FIFO (or
// another stream, such as a character device) is read as a stream, one line
// at a time as the program needs its keys: another program can drive this
// one by writing lines of script into a FIFO as it goes (a line is taken
// once the keys before it are used up, and the script ends when the writer
// closes the FIFO). A stream's line longer than kMaxKeyScriptLine, or one
// that is not valid script, ends the program with status 2 and one line; so
// does a device that never ends (/dev/zero) once that much is read, with
// memory bounded either way.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/frontend/key_script.h"
#include "platform/start_result.h"

namespace quavel {

inline constexpr std::size_t kMaxKeyScriptBytes = 1 << 20;  // 1 MiB, a regular file
inline constexpr std::size_t kMaxKeyScriptLine = 1 << 16;   // 64 KiB, a streamed line

// A key script being read from a stream.
class KeyScriptStream {
 public:
  KeyScriptStream(int fd, std::string path);
  ~KeyScriptStream();
  KeyScriptStream(const KeyScriptStream&) = delete;
  KeyScriptStream& operator=(const KeyScriptStream&) = delete;

  // Appends the items of the next line(s) to `items`, reading (and waiting)
  // until at least one item has come; false once the stream has ended.
  // Throws ProgramEnd{2, ...} for a line that is too long or not script.
  bool ReadMore(std::vector<ScriptItem>& items);

 private:
  int fd_;
  std::string path_;
  std::string pending_;  // read, not yet a whole line
  int linesDone_ = 0;
  bool ended_ = false;
};

struct KeyScript {
  std::vector<ScriptItem> items;            // a whole file's items
  std::shared_ptr<KeyScriptStream> stream;  // or the stream they come from
};

// Opens (for a file: reads and parses) the script at `path`, or the one line
// that refuses it ("QUAVEL_KEYS: ...").
StartResult<KeyScript> OpenKeyScript(const std::string& path);

}  // namespace quavel
