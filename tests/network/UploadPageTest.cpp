#include <unistd.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "tests/network/WebServerFixture.h"

namespace {

using testsupport::readFile;
using testsupport::writeFile;

// The real upload page in a real browser: Debian's Chromium, headless,
// driven over its DevTools pipe by a small script (no browser download).
class UploadPageTest : public testsupport::WebServerFixture {
 protected:
  static constexpr const char* kChromium = "/usr/bin/chromium";

  void SetUp() override {
    if (::access(kChromium, X_OK) != 0)
      GTEST_SKIP() << "no Chromium at " << kChromium << " (scripts/setup.sh installs it)";
    WebServerFixture::SetUp();
    server.setupBuiltInDocroot();  // the bundle's page, as the Wi-Fi screen serves it
  }

  // Runs the page driver with args, the loop turning meanwhile; its report,
  // or a discarded value after a failed assertion.
  nlohmann::json drive(std::vector<std::string> args) {
    args.insert(args.begin(),
                {"python3", PETREL_SOURCE_DIR "/tests/network/upload_page_driver.py", "--chromium", kChromium});
    testsupport::Subprocess driver(args);
    std::optional<int> status;
    EXPECT_TRUE(turnUntil([&] { return (status = driver.wait(std::chrono::milliseconds(0))).has_value(); },
                          std::chrono::seconds(120)));
    EXPECT_EQ(status, 0) << driver.err();
    auto result = nlohmann::json::parse(driver.out(), nullptr, false);
    EXPECT_FALSE(result.is_discarded()) << driver.out() << driver.err();
    EXPECT_FALSE(result.contains("error")) << result.dump(2);
    return result.contains("error") ? nlohmann::json(nlohmann::json::value_t::discarded) : result;
  }
};

TEST_F(UploadPageTest, ListsUploadsAndDeletesThroughTheForm) {  // the bundle's page, as the Wi-Fi screen serves it
  const std::string hostile = "<img src=x onerror=alert(1)>.mp4";
  writeFile(doc(hostile), "h");
  writeFile(doc("back\\slash 'q'\t.mp4"), "b");
  delegate->loadFileList();
  // Browsers send '"' in a file name as %22: it must arrive as '"'.
  const std::string uploaded = "holiday \"clip\" 100%.mp4";
  writeFile(tmp.file(uploaded), std::string(300000, 'v'));
  writeFile(tmp.file(".bashrc"), "refused");

  const char* dir = std::getenv("PETREL_SCREENSHOT_DIR");
  const std::string shot = (dir ? std::string(dir) : tmp.path()) + "/upload_page.png";
  const auto result = drive({"--url", url("/"), "--upload", tmp.file(uploaded), "--delete", "a.mp4", "--screenshot",
                             shot, "--refused", tmp.file(".bashrc"), "--missing", "gone.mp4"});
  ASSERT_FALSE(result.is_discarded());
  std::printf("page driver: %s\n", result["seconds"].dump().c_str());

  EXPECT_TRUE(result["listLoaded"].get<bool>());
  const auto before = result["before"].get<std::vector<std::string>>();
  EXPECT_EQ(before, std::vector<std::string>({hostile, "a b.mp4", "a.mp4", "back\\slash 'q'\t.mp4", "empty.mp4",
                                              "it's.mp4", "sub", "sub/b.mkv"}));
  EXPECT_EQ(result["injected"].get<int>(), 0);
  EXPECT_TRUE(result["uploadListed"].get<bool>());
  EXPECT_EQ(result["progressText"].get<std::string>(), "100%");
  EXPECT_EQ(readFile(doc(uploaded)), std::string(300000, 'v'));
  EXPECT_TRUE(result["deleteGone"].get<bool>());
  EXPECT_NE(::access(doc("a.mp4").c_str(), F_OK), 0);
  EXPECT_EQ(uploadsLeft(), 0u);
  EXPECT_EQ(readFile(shot).substr(1, 3), "PNG");
  // Failures are shown as failures, with the server's reason.
  EXPECT_EQ(result["refusedMessage"].get<std::string>(),
            "Could not upload .bashrc: The name \".bashrc\" is not allowed");
  EXPECT_EQ(result["missingMessage"].get<std::string>(),
            "Could not delete gone.mp4: \"gone.mp4\" is not in the library");
  EXPECT_TRUE(result["messageIsError"].get<bool>());
  EXPECT_NE(::access(doc(".bashrc").c_str(), F_OK), 0);
}

// The page at the machine's advertised name works; at a name somebody else
// made point here (DNS rebinding) it gets nothing.
TEST_F(UploadPageTest, ServesThePageByItsOwnNamesOnly) {
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  const std::string local = std::string(host).substr(0, std::string(host).find('.')) + ".local";
  const std::string port = std::to_string(server.port());
  const std::string rules = "MAP " + local + " 127.0.0.1, MAP rebind.example 127.0.0.1";
  struct Case {
    std::string url;
    bool listed;
  } cases[] = {{"http://" + local + ":" + port + "/", true}, {"http://rebind.example:" + port + "/", false}};
  // One browser reads both pages in turn; each is read once its list
  // request has answered (or the page turned out not to be ours).
  std::vector<std::string> args{"--resolver-rules", rules, "--list-only", "--list-wait", "20"};
  for (const auto& c : cases) args.insert(args.end(), {"--url", c.url});
  const auto result = drive(args);
  ASSERT_FALSE(result.is_discarded());
  ASSERT_EQ(result["pages"].size(), std::size(cases)) << result.dump(2);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    const auto& page = result["pages"][i];
    EXPECT_EQ(page["listLoaded"].get<bool>(), c.listed) << c.url << " " << page.dump(2);
    if (!c.listed) {
      EXPECT_EQ(page["bodyText"].get<std::string>().find("a.mp4"), std::string::npos) << page.dump(2);
    }
  }
}

}  // namespace
