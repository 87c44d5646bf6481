/*
 * Builds paths to media fixtures under the folder fixed at build time, and fails the current test
 * without stopping it when the named file is absent.
 */
#include "tests/support/Fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace testsupport {

std::string fixtureDir() { return PETREL_FIXTURE_DIR; }

std::string fixturePath(const std::string& name) {
  std::string path = fixtureDir() + "/" + name;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    ADD_FAILURE() << "media fixture " << path << " does not exist; build the `fixtures` "
                  << "target or run scripts/make-fixtures.sh " << fixtureDir();
  }
  return path;
}

}  // namespace testsupport
