// Integer division rounding towards minus infinity (positions before the
// audio's start are negative).
#pragma once

#include <cstdint>

namespace quavel {

constexpr std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

}  // namespace quavel
