/*
 * Checks how AppPaths derives the documents, uploads, caches and config folders. It builds them
 * either from environment variables, looked up through an injected function, or from a single home
 * folder. It also checks that createAll makes the folders, with a private config folder, and names
 * the one it could not create.
 */
#include "platform/base/AppPaths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>

#include "tests/support/TempDir.h"

namespace {

// The map is captured by value, so the lookup still works after the call returns; names that are
// absent give nullopt.
base::AppPaths::EnvLookup envOf(std::map<std::string, std::string> vars) {
  return [vars](const char* name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

}  // namespace

// An absolute XDG_DATA_HOME is used; the relative XDG_CACHE_HOME is ignored in favour of
// HOME/.cache, and an unset XDG_CONFIG_HOME falls back to HOME/.config.
TEST(AppPaths, FollowsXdgVariablesAndIgnoresRelativeOnes) {
  auto p = base::AppPaths::fromEnvironment(
      envOf({{"HOME", "/home/u"}, {"XDG_DATA_HOME", "/data"}, {"XDG_CACHE_HOME", "relative/cache"}}));
  EXPECT_EQ(p.documents, "/data/petrel/Documents");
  EXPECT_EQ(p.uploads, "/data/petrel/Uploads");
  EXPECT_EQ(p.caches, "/home/u/.cache/petrel");
  EXPECT_EQ(p.config, "/home/u/.config/petrel");
  EXPECT_EQ(p.defaultsFile(), "/home/u/.config/petrel/defaults.plist");
}

TEST(AppPaths, HomePutsEverythingUnderOneFolder) {
  // The trailing slash in the home folder must not produce a doubled separator.
  auto p = base::AppPaths::underHome("/srv/petrel/");
  EXPECT_EQ(p.documents, "/srv/petrel/Documents");
  EXPECT_EQ(p.caches, "/srv/petrel/Caches");
  EXPECT_EQ(p.defaultsFile(), "/srv/petrel/Config/defaults.plist");
  EXPECT_EQ(p.uploads, "/srv/petrel/Uploads");
}

TEST(AppPaths, CreateAllMakesPrivateConfigAndReportsFailure) {
  testsupport::TempDir dir;
  auto p = base::AppPaths::underHome(dir.file("home"));
  std::string error;
  ASSERT_TRUE(p.createAll(&error)) << error;
  struct stat st {};
  ASSERT_EQ(stat(p.config.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat(p.documents.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));

  testsupport::writeFile(dir.file("file"), "x");
  // Here the home path is a regular file, so Documents cannot be made under it, and the error has
  // to name it.
  auto blocked = base::AppPaths::underHome(dir.file("file"));
  EXPECT_FALSE(blocked.createAll(&error));
  EXPECT_NE(error.find("Documents"), std::string::npos) << error;
}
