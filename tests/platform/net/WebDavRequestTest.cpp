/*
 * Drives WebDavRequest directory listings against local test servers: an nginx WebDAV server with
 * a user and password, a self-signed HTTPS server, an address where nothing is expected to answer,
 * and a stub share whose folders ask for Basic or Digest. Each test makes the RunLoop main, starts
 * fetchDirectoryListing and spins the loop until the Delegate reports done. The Delegate offers
 * its credential only on the first challenge and records the previous-failure count of every
 * challenge, so tests can check how often the server asked. Results come from directoryListing,
 * the Delegate's error, the server's access log and captured log lines.
 */
#include "platform/net/WebDavRequest.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "platform/base/RunLoop.h"
#include "platform/net/DavMultistatus.h"
#include "platform/net/UrlSession.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SelfSignedHttpsServer.h"
#include "tests/support/ShareStub.h"
#include "tests/support/WebDavServer.h"

namespace {

using namespace std::chrono_literals;
using testsupport::writeFile;

constexpr const char* kUser = "viewer";
// The password holds a space, a colon, an at-sign, a slash and a percent sign, all characters with
// a meaning in URLs or in Basic credentials; the first test also checks that no log line contains
// its "pa ss" start.
constexpr const char* kPassword = "pa ss:w@rd/%";

// Answers challenges with `offer` (nullopt declines) and records what it saw.
struct Delegate : net::WebDavRequest::Delegate {
  // Returned only on a challenge whose previous count is 0; nullopt makes the delegate decline.
  std::optional<net::WebDavRequest::Credential> offer;
  // The previous-failure count of each challenge, in the order they came.
  std::vector<int> challenges;
  bool done = false;
  std::string error;
  void requestDidFinish(net::WebDavRequest&) override { done = true; }
  void requestDidFail(net::WebDavRequest&, const std::string& e) override {
    done = true;
    // An empty message still leaves a non-empty error, so the tests that check for a failure see
    // one.
    error = e.empty() ? "failed" : e;
  }
  std::optional<net::WebDavRequest::Credential> requestDidReceiveAuthenticationChallenge(net::WebDavRequest&,
                                                                                         int previous) override {
    challenges.push_back(previous);
    // This gives at most one credential per request: a refused one comes back as a second
    // challenge with 1, which is declined and ends the request.
    return previous == 0 ? offer : std::nullopt;
  }
};

class WebDavRequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    loop.makeMain();
    // Without nginx the whole suite is skipped rather than failed.
    if (!server.started()) GTEST_SKIP() << "nginx could not start: " << server.error();
    mkdir((server.root() + "/Films").c_str(), 0755);
    mkdir((server.root() + "/Films/Old ones").c_str(), 0755);
    // Dot-named folders and files exist only so the listings below can show that they are left
    // out.
    mkdir((server.root() + "/.cache").c_str(), 0755);
    writeFile(server.root() + "/clip.mp4", "x");
    writeFile(server.root() + "/.hidden", "x");
    writeFile(server.root() + "/Films/voyage été.mkv", "x");
  }

  // Runs one listing of `path` to its end; answers the delegate.
  std::vector<std::string> list(const std::string& url, Delegate& d, net::WebDavRequest* keep = nullptr) {
    net::WebDavRequest request(net::escapedUrl(url), &d, &session);
    request.fetchDirectoryListing();
    // Waits up to 30 seconds on the loop for either delegate callback to set done.
    EXPECT_TRUE(loop.runUntil([&] { return d.done; }, 30s));
    (void)keep;
    return request.directoryListing();
  }

  base::RunLoop loop;
  net::UrlSession session{loop};
  testsupport::WebDavServer server{kUser, kPassword};
};

TEST_F(WebDavRequestTest, ListsFoldersAfterOneChallenge) {
  testsupport::LogCapture logs;
  Delegate d;
  d.offer = net::WebDavRequest::Credential{kUser, kPassword};
  auto names = list(server.url("/"), d);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(d.error, "");
  // Folders end in a slash and dot-names are absent; the names are sorted first so the check does
  // not depend on the server's order.
  EXPECT_EQ(names, (std::vector<std::string>{"Films/", "clip.mp4"}));
  // Exactly one challenge, answered with the offer, and no second one.
  EXPECT_EQ(d.challenges, std::vector<int>{0});

  Delegate inner;
  inner.offer = d.offer;
  // The folder name with a space and the accented file name come back as plain, unescaped names.
  EXPECT_EQ(list(server.url("/Films"), inner), (std::vector<std::string>{"Old ones/", "voyage été.mkv"}));
  // nginx writes a line once it has sent the answer, maybe after the client read it.
  loop.runUntil([&] { return server.accessLog().find("207 PROPFIND /Films\n") != std::string::npos; }, 10s);
  const std::string access = server.accessLog();
  // The first PROPFIND of the root was refused with 401 and the retry with the credential was
  // answered 207.
  EXPECT_NE(access.find("401 PROPFIND /\n"), std::string::npos) << "log: " << access;
  EXPECT_NE(access.find("207 PROPFIND /\n"), std::string::npos) << access;
  // No captured log line may contain the start of the password.
  for (const auto& line : logs.lines()) EXPECT_EQ(line.find("pa ss"), std::string::npos) << line;
}

TEST_F(WebDavRequestTest, RefusedCredentialEndsTheRequest) {
  struct Case {
    const char* name;
    std::optional<net::WebDavRequest::Credential> offer;
    std::vector<int> challenges;
  };
  const Case cases[] = {
      {"wrong password", net::WebDavRequest::Credential{kUser, "guess"}, {0, 1}},
      {"declined", std::nullopt, {0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Delegate d;
    d.offer = c.offer;
    EXPECT_TRUE(list(server.url("/"), d).empty());
    EXPECT_NE(d.error, "");
    // A wrong password is challenged twice (offered at 0, declined at 1); a declined offer is
    // challenged once.
    EXPECT_EQ(d.challenges, c.challenges);
  }
}

TEST_F(WebDavRequestTest, UnverifiedCertificateAndMissingServerFail) {
  testsupport::TempDir folder;
  testsupport::SelfSignedHttpsServer https(folder.path());
  ASSERT_TRUE(https.started()) << https.error();
  Delegate d;
  d.offer = net::WebDavRequest::Credential{kUser, kPassword};
  EXPECT_TRUE(list(https.url("/"), d).empty());
  EXPECT_NE(d.error.find("certificate"), std::string::npos) << d.error;
  // The certificate failure must come before any challenge, so the delegate is never asked for the
  // credential.
  EXPECT_TRUE(d.challenges.empty()) << "no credential may go to an unverified peer";

  Delegate gone;
  // Only a failure is required here; the listing itself is not checked.
  list("http://127.0.0.1:1/", gone);
  EXPECT_NE(gone.error, "");
}

// The password goes only in the scheme the share's challenge names: never
// as Basic (readable on plain http) to a share that asks for Digest.
TEST(WebDavRequestSchemeTest, TheCredentialGoesInTheSchemeTheShareAsksFor) {
  base::RunLoop loop;
  loop.makeMain();
  net::UrlSession session{loop};
  testsupport::ShareStub share(kUser, kPassword);
  ASSERT_TRUE(share.started());
  share.put("clip.mp4", "x");
  for (const std::string scheme : {"Basic", "Digest"}) {
    SCOPED_TRACE(scheme);
    share.forget();
    const std::string folder = scheme == "Basic" ? "/basic/" : "/digest/";
    Delegate d;
    d.offer = net::WebDavRequest::Credential{kUser, kPassword};
    net::WebDavRequest request(share.url(folder), &d, &session);
    request.fetchDirectoryListing();
    ASSERT_TRUE(loop.runUntil([&] { return d.done; }, 30s));
    EXPECT_EQ(d.error, "");
    EXPECT_EQ(request.directoryListing(), std::vector<std::string>{"clip.mp4"});
    const auto requests = share.requests();
    // At least one PROPFIND of this round's folder carried the credential in this round's scheme.
    EXPECT_NE(std::find(requests.begin(), requests.end(), "share PROPFIND " + folder + " " + scheme), requests.end());
    // Every recorded line ends in " -" or in this round's scheme, so any line naming the other
    // scheme fails the round.
    for (const auto& line : requests) EXPECT_TRUE(line.ends_with(" -") || line.ends_with(" " + scheme)) << line;
  }
}

}  // namespace
