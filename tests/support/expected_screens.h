// Screens as their tables print them, written out once for the tests that
// compare a program's screen with them.
#pragma once

#include <string>
#include <vector>

namespace quavel::test {

// The interface failure screen, rows 1..16: the centred title (34
// characters, column 40 - 17 = 23), two empty lines, then the text lines.
inline std::vector<std::string> FailureScreenRows() {
  return {std::string(22, ' ') + "<PARALLEL PORT INTERCONNECT ERROR>",
          "",
          "",
          "The program failed to find a fax-modified Q&J Interface connected to a",
          "parallel port. This may have been cause by:",
          "",
          "    (1) You did not have the interface connected",
          "",
          "    (2) Power was not applied to the interface",
          "",
          "    (3) Your interface has not been modified for fax",
          "",
          "If the problem is a lack of power to your interface, apply power and key",
          "<T> to test again. Otherwise, key <C> to continue or <Q> to quit the program.",
          "",
          "Key selection...."};
}

}  // namespace quavel::test
