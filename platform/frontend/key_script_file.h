// Reading the key script named by QUAVEL_KEYS. A script is a small text file:
// one larger than kMaxKeyScriptBytes (a device that never ends, such as
// /dev/zero, say) is refused as soon as that much has been read, so memory
// stays bounded; a folder is refused; a FIFO is read until its writer closes
// it (another program can hand the program its keys that way), after a line
// on standard error while no writer has come yet.
#pragma once

#include <cstddef>
#include <string>
#include <variant>
#include <vector>

#include "platform/frontend/key_script.h"

namespace quavel {

inline constexpr std::size_t kMaxKeyScriptBytes = 1 << 20;  // 1 MiB

// The parsed script, or the one line that refuses it ("QUAVEL_KEYS: ...").
std::variant<std::vector<ScriptItem>, std::string> ReadKeyScriptFile(const std::string& path);

}  // namespace quavel
