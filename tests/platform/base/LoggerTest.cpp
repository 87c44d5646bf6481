/*
 * Checks the parsing of Logger level names, and that output carries the module name and is
 * filtered by the global level.
 */
#include "platform/base/Logger.h"

#include <gtest/gtest.h>

#include "tests/support/LogCapture.h"

// Every level name must parse back to its own level; unknown and empty names give nullopt.
TEST(Logger, ParsesEveryLevelNameAndRejectsOthers) {
  for (auto l : {base::LogLevel::Error, base::LogLevel::Warn, base::LogLevel::Info, base::LogLevel::Debug,
                 base::LogLevel::Trace})
    EXPECT_EQ(base::Logger::parseLevel(base::Logger::levelName(l)), l);
  EXPECT_EQ(base::Logger::parseLevel("verbose"), std::nullopt);
  EXPECT_EQ(base::Logger::parseLevel(""), std::nullopt);
}

TEST(Logger, WritesModuleAndFormattedTextAndFiltersByLevel) {
  testsupport::LogCapture capture;
  const base::Logger log("test/logger");
  // The level is set on the class, so it applies to every Logger, including this one.
  base::Logger::setLevel(base::LogLevel::Warn);
  log.warn("value %d of %s", 7, "seven");
  log.info("hidden %d", 1);
  ASSERT_EQ(capture.lines().size(), 1u);
  EXPECT_EQ(capture.lines()[0], "test/logger warn: value 7 of seven");
}
