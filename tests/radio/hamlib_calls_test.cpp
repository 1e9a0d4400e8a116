// The rig library loaded on first use: every call the keyer makes is found
// under its name.
#include "platform/radio/hamlib_calls.h"

#include <gtest/gtest.h>

#include <string>

namespace quavel {
namespace {

TEST(HamlibCalls, TheLibraryLoadsWithEveryCall) {
  std::string why;
  const HamlibCalls* hamlib = Hamlib(why);
  ASSERT_NE(hamlib, nullptr) << why;
  EXPECT_EQ(&HamlibLoaded(), hamlib);
  EXPECT_STRNE(hamlib->error(-RIG_EINVAL), "");  // a call through the table reaches the library
}

}  // namespace
}  // namespace quavel
