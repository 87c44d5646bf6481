#include <unistd.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "tests/network/WebServerFixture.h"

namespace {

using testsupport::readFile;
using testsupport::writeFile;

// The real upload page in a real browser: Debian's Chromium, headless,
// driven over its DevTools pipe by a small script (no browser download).
class UploadPageTest : public testsupport::WebServerFixture {};

TEST_F(UploadPageTest, ListsUploadsAndDeletesThroughTheForm) {
  const char* chromium = "/usr/bin/chromium";
  if (::access(chromium, X_OK) != 0) GTEST_SKIP() << "no Chromium at " << chromium << " (scripts/setup.sh installs it)";
  server.setupBuiltInDocroot();  // the bundle's page, as the Wi-Fi screen serves it
  const std::string hostile = "<img src=x onerror=alert(1)>.mp4";
  writeFile(doc(hostile), "h");
  writeFile(doc("back\\slash 'q'\t.mp4"), "b");
  delegate->loadFileList();
  writeFile(tmp.file("holiday clip.mp4"), std::string(300000, 'v'));

  const char* dir = std::getenv("PETREL_SCREENSHOT_DIR");
  const std::string shot = (dir ? std::string(dir) : tmp.path()) + "/upload_page.png";
  testsupport::Subprocess driver({"python3", PETREL_SOURCE_DIR "/tests/network/upload_page_driver.py", "--chromium",
                                  chromium, "--url", url("/"), "--upload", tmp.file("holiday clip.mp4"), "--delete",
                                  "a.mp4", "--screenshot", shot});
  std::optional<int> status;
  ASSERT_TRUE(turnUntil([&] { return (status = driver.wait(std::chrono::milliseconds(0))).has_value(); },
                        std::chrono::seconds(120)));
  ASSERT_EQ(*status, 0) << driver.err();
  const auto result = nlohmann::json::parse(driver.out(), nullptr, false);
  ASSERT_FALSE(result.is_discarded()) << driver.out() << driver.err();
  ASSERT_FALSE(result.contains("error")) << result.dump(2);
  std::printf("page driver: %s\n", result["seconds"].dump().c_str());

  EXPECT_TRUE(result["listLoaded"].get<bool>());
  const auto before = result["before"].get<std::vector<std::string>>();
  EXPECT_EQ(before, std::vector<std::string>({hostile, "a b.mp4", "a.mp4", "back\\slash 'q'\t.mp4", "empty.mp4",
                                              "it's.mp4", "sub", "sub/b.mkv"}));
  EXPECT_EQ(result["injected"].get<int>(), 0);
  EXPECT_TRUE(result["uploadListed"].get<bool>());
  EXPECT_EQ(result["progressText"].get<std::string>(), "100%");
  EXPECT_EQ(readFile(doc("holiday clip.mp4")), std::string(300000, 'v'));
  EXPECT_TRUE(result["deleteGone"].get<bool>());
  EXPECT_NE(::access(doc("a.mp4").c_str(), F_OK), 0);
  EXPECT_EQ(uploadsLeft(), 0u);
  EXPECT_EQ(readFile(shot).substr(1, 3), "PNG");
}

}  // namespace
