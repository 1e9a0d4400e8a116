// The libFuzzer entry of one target: runs its fuzz entry and aborts, with the
// broken rule on standard error, when the entry reports one.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "tests/fuzz/fuzz_entries.h"

#define QUAVEL_FUZZ_TARGET(entry)                                                     \
  extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { \
    if (const auto finding = quavel::fuzz::entry(quavel::fuzz::Bytes(data, size))) {  \
      std::fprintf(stderr, "finding: %s\n", finding->c_str());                        \
      std::abort();                                                                   \
    }                                                                                 \
    return 0;                                                                         \
  }
