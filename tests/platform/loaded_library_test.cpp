// Libraries loaded while the program runs: a call found by name is the
// library's own; a library or a call that is not there is named.
#include "platform/loaded_library.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace quavel {
namespace {

TEST(LoadedLibrary, ACallFoundByNameIsTheLibrarysOwn) {
  std::string why;
  std::optional<LoadedLibrary> library = LoadedLibrary::Open("libm.so.6", why);
  ASSERT_TRUE(library) << why;
  double (*cosine)(double) = nullptr;
  library->Find(cosine, "cos");
  ASSERT_NE(cosine, nullptr);
  volatile double x = 0.7;  // not folded at compile time
  EXPECT_EQ(cosine(x), std::cos(x));
  EXPECT_EQ(library->Missing(), "");
}

TEST(LoadedLibrary, AMissingLibraryOrCallIsNamed) {
  std::string why;
  EXPECT_FALSE(LoadedLibrary::Open("libquavel-absent.so.9", why));
  EXPECT_NE(why.find("cannot load libquavel-absent.so.9"), std::string::npos) << why;

  std::optional<LoadedLibrary> library = LoadedLibrary::Open("libm.so.6", why);
  ASSERT_TRUE(library) << why;
  double (*first)(double) = &std::sqrt, (*second)(double) = &std::sqrt, (*present)(double) = nullptr;
  library->Find(first, "quavel_absent_first");
  library->Find(present, "sin");
  library->Find(second, "quavel_absent_second");
  EXPECT_EQ(first, nullptr);
  EXPECT_EQ(second, nullptr);
  EXPECT_NE(present, nullptr);
  EXPECT_EQ(library->Missing(), "libm.so.6 lacks quavel_absent_first");  // the first one missing
}

}  // namespace
}  // namespace quavel
