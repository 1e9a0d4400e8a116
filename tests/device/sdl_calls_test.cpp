// SDL loaded on first use: every call the window, its message box and the
// sound card make is found under its name.
#include "platform/device/sdl_calls.h"

#include <gtest/gtest.h>

#include <string>

namespace quavel {
namespace {

TEST(SdlCalls, TheLibraryLoadsWithEveryCall) {
  std::string why;
  const SdlCalls* sdl = Sdl(why);
  ASSERT_NE(sdl, nullptr) << why;
  EXPECT_EQ(&SdlLoaded(), sdl);
  EXPECT_NE(sdl->GetError(), nullptr);  // a call through the table reaches the library
}

}  // namespace
}  // namespace quavel
