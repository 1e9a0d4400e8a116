// The libraries loaded on first use (SDL for the window, its message box and
// the sound card; the rig library for the keyer): every call the program
// makes is found under its name, and a call through a table reaches the
// library.
#include <gtest/gtest.h>

#include <string>

#include "platform/device/sdl_calls.h"
#include "platform/radio/hamlib_calls.h"

namespace quavel {
namespace {

TEST(LoadedCalls, TheWindowsAndTheRigsLibrariesLoadWithEveryCall) {
  std::string why;
  const SdlCalls* sdl = Sdl(why);
  ASSERT_NE(sdl, nullptr) << why;
  EXPECT_EQ(&SdlLoaded(), sdl);
  EXPECT_NE(sdl->GetError(), nullptr);
  const HamlibCalls* hamlib = Hamlib(why);
  ASSERT_NE(hamlib, nullptr) << why;
  EXPECT_EQ(&HamlibLoaded(), hamlib);
  EXPECT_STRNE(hamlib->error(-RIG_EINVAL), "");
}

}  // namespace
}  // namespace quavel
