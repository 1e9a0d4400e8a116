// The one error type of a failing file operation. Only the screen loop
// catches it, and turns it into the jump to the recovery point.
#pragma once

#include <stdexcept>
#include <string>

namespace quavel {

class FileError : public std::runtime_error {
 public:
  // `message` is the one line the operator sees, naming the file,
  // for example "Cannot write pic.a".
  explicit FileError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace quavel
