/*
 * Tests LaunchOptions::parse on a command line: the defaults when no option is given, values given
 * both as --name=value and as --name value, a comma-separated language list, a log level and a
 * bare flag, and the error text when a value is empty or missing.
 */
#include "shell/LaunchOptions.h"

#include <gtest/gtest.h>

namespace {

std::optional<LaunchOptions> parse(std::vector<const char*> args, std::string* error = nullptr) {
  // parse reads argv[0] as the program name, so the helper puts one in front and tests pass only
  // the options.
  args.insert(args.begin(), "petrel");
  std::string e;
  auto options = LaunchOptions::parse(int(args.size()), args.data(), e);
  // The error text is copied out even on success, so callers can check it is unchanged or empty.
  if (error) *error = e;
  return options;
}

}  // namespace

TEST(LaunchOptions, DefaultsToAPadAtScaleOneWithTheWindow) {
  auto o = parse({});
  ASSERT_TRUE(o);
  EXPECT_EQ(o->device, LaunchOptions::Device::Pad);
  EXPECT_EQ(o->scale, 1);
  EXPECT_FALSE(o->headless);
  EXPECT_FALSE(o->home);
  EXPECT_EQ(o->logLevel, base::LogLevel::Info);
}

TEST(LaunchOptions, TakesValuesInBothSpellings) {
  auto o = parse(
      {"--home=/srv/p", "--device", "phone", "--scale=2", "--lang", "zh-Hans,en", "--log-level=trace", "--headless"});
  ASSERT_TRUE(o);
  EXPECT_EQ(o->home, "/srv/p");
  EXPECT_EQ(o->device, LaunchOptions::Device::Phone);
  EXPECT_EQ(o->scale, 2);
  EXPECT_EQ(o->languages, (std::vector<std::string>{"zh-Hans", "en"}));
  EXPECT_EQ(o->logLevel, base::LogLevel::Trace);
  EXPECT_TRUE(o->headless);
}

TEST(LaunchOptions, RejectsEmptyAndMissingValues) {
  std::string error;
  // An empty value after = counts as missing, the same as an option at the end with nothing after
  // it.
  EXPECT_FALSE(parse({"--home="}, &error));
  EXPECT_EQ(error, "--home needs a value");
  EXPECT_FALSE(parse({"--lang"}, &error));
  EXPECT_EQ(error, "--lang needs a value");
}
