#include "platform/base/LazyLibrary.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A library that is not there: every attempt fails with its name, and
// nothing is looked up.
TEST(LazyLibraryTest, MissingLibraryFailsWithItsName) {
  static const char* const files[] = {"libc.so.6", "libpetrel-no-such-library.so.1", nullptr};
  base::LazyLibrary library(files);
  std::string error;
  EXPECT_FALSE(library.load(&error));
  EXPECT_NE(error.find("libpetrel-no-such-library.so.1"), std::string::npos) << error;
  EXPECT_FALSE(library.isLoaded());
  error.clear();
  EXPECT_EQ(library.find("strlen", &error), nullptr);
  EXPECT_NE(error.find("libpetrel-no-such-library.so.1"), std::string::npos) << error;
}

// Functions are looked up in the libraries in order; a missing one says so.
TEST(LazyLibraryTest, FindsFunctionsOfTheLoadedLibraries) {
  static const char* const files[] = {"libm.so.6", "libc.so.6", nullptr};
  base::LazyLibrary library(files);
  using Strlen = size_t (*)(const char*);
  auto length = reinterpret_cast<Strlen>(library.find("strlen"));
  ASSERT_NE(length, nullptr);
  EXPECT_EQ(length("petrel"), 6u);
  EXPECT_TRUE(library.isLoaded());
  std::string error;
  EXPECT_EQ(library.find("petrel_no_such_function", &error), nullptr);
  EXPECT_NE(error.find("petrel_no_such_function"), std::string::npos) << error;
}

}  // namespace
