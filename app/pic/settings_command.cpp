// quavel-pic settings: what the programs would take from the environment
// and the settings file, and where each value comes from.
#include <cstdio>
#include <string>

#include "app/common/settings_file.h"
#include "platform/terminal_text.h"

namespace quavel::pic {

// Prints the listing on standard output (the environment as it stands, the
// file not yet applied to it); 0.
int ShowSettings(const Settings& settings) {
  const std::string text = DescribeSettings(settings, ProcessEnvironment);
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    std::printf("%s\n", EscapeControls(std::string_view(text).substr(start, end - start)).c_str());
  return 0;
}

}  // namespace quavel::pic
