// What every step of the start-up answers: its value, or the refusal that
// ends the run before anything is written. A refusal is one line for
// standard error, its exit status the program's own (2 for quavel).
//
// A step that only checks answers StartResult<Passed>.
#pragma once

#include <string>
#include <variant>

namespace quavel {

struct Refusal {
  std::string line;
  friend bool operator==(const Refusal&, const Refusal&) = default;
};

struct Passed {};

template <typename T = Passed>
using StartResult = std::variant<T, Refusal>;

}  // namespace quavel
