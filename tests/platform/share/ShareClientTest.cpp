// The sharing client reports success only for content a service took.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "platform/base/RunLoop.h"
#include "platform/share/ShareClient.h"
#include "platform/share/ShareSender.h"
#include "tests/support/Deadline.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/Subprocess.h"
#include "tests/support/TempDir.h"

namespace {

using share::ResponseState;
using share::ShareClient;
using share::ShareContent;
using share::ShareSender;
using share::ShareService;

// A service stand-in on 127.0.0.1: keeps the last request in a file and
// answers POST /<code> with that status.
constexpr const char* kRelay = R"(
import http.server, sys
out = sys.argv[1]
class H(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        body = self.rfile.read(int(self.headers.get('Content-Length', 0)))
        open(out, 'wb').write(self.headers.as_bytes() + body)
        self.send_response(int(self.path.strip('/')))
        self.send_header('Content-Length', '0')
        self.end_headers()
    def log_message(self, *args):
        pass
s = http.server.HTTPServer(('127.0.0.1', 0), H)
print('port', s.server_address[1], flush=True)
s.serve_forever()
)";

// Holds what one share reported. state starts at Begin, so a share that never called back shows
// neither Success nor Fail, and calls counts how often the callback came.
struct Outcome {
  ResponseState state = ResponseState::Begin;
  share::ShareError error;
  int calls = 0;
};

class ShareClientTest : public ::testing::Test {
 protected:
  ShareClientTest() { loop.makeMain(); }

  static ShareService service(const std::string& endpoint, bool credentials = true) {
    // With credentials false, appKey, appSecret and accessToken keep whatever this aggregate gave
    // them, which is what the missing-credentials test relies on.
    ShareService s{"weibo", "Weibo", "", "", "", endpoint};
    if (credentials) {
      s.appKey = "app-key";
      s.appSecret = "app-secret";
      s.accessToken = "user-token";
    }
    return s;
  }
  static ShareContent content() {
    ShareContent c;
    // Both the content and its default are the phrase that the success test later looks for in the
    // recorded request body.
    c.content = c.defaultContent = "Evening news";
    c.title = "i'm watching";
    c.url = "https://petrel.invalid/";
    // A short PNG-like byte run; the success test only checks that an image/png part travels with
    // the request.
    c.imagePng = {0x89, 'P', 'N', 'G'};
    return c;
  }
  // Shares and waits for the one result.
  Outcome shareTo(const ShareService& s) {
    client.connectService(s);
    Outcome o;
    client.shareContent(s.key, content(), [&](const std::string&, ResponseState state, const share::ShareError& e) {
      o.state = state;
      o.error = e;
      ++o.calls;
    });
    // Turns the loop until the callback has come or 40 seconds pass; on timeout calls stays 0 and
    // the test's expectations fail on it.
    loop.runUntil([&] { return o.calls > 0; }, std::chrono::seconds(40));
    // Waiting for the sends and then running what they posted lets a late second callback show up
    // in calls, and keeps any callback from running after o, which it captures by reference, is
    // gone.
    client.waitForSends();
    loop.runPending();
    return o;
  }

  base::RunLoop loop;
  ShareClient client;
  testsupport::TempDir dir;
};

TEST_F(ShareClientTest, NoCredentialsIsAFailureThatSaysWhatIsMissing) {
  // The endpoint is well formed, so a failure here has to come from the missing credentials.
  const Outcome o = shareTo(service("https://127.0.0.1:9/", false));
  EXPECT_EQ(o.calls, 1);
  EXPECT_EQ(o.state, ResponseState::Fail);
  EXPECT_EQ(o.error.code, ShareSender::kNoCredentials);
  // The message has to quote the missing name, here "weibotoken" for the service key weibo.
  EXPECT_NE(o.error.description.find("\"weibotoken\""), std::string::npos) << o.error.description;
  // Even a failed share keeps the content it was given.
  ASSERT_TRUE(client.lastContent());
  EXPECT_EQ(client.lastContent()->content, "Evening news") << "the content is kept";
}

TEST_F(ShareClientTest, EndpointsThatWouldExposeTheCredentialsAreRefused) {
  const struct {
    const char* endpoint;
    const char* why;
  } cases[] = {{"", "no endpoint"},
               {"not an address", "not an address"},
               {"ftp://127.0.0.1/", "scheme"},
               {"http://share.example.org/post", "without TLS"},
               {"https://me:pw@share.example.org/post", "user name"}};
  for (const auto& c : cases) {
    // Every case carries full credentials, so each refusal comes from the endpoint alone.
    const Outcome o = shareTo(service(c.endpoint));
    EXPECT_EQ(o.state, ResponseState::Fail) << c.endpoint;
    EXPECT_EQ(o.error.code, ShareSender::kBadEndpoint) << c.endpoint;
    EXPECT_NE(o.error.description.find(c.why), std::string::npos) << o.error.description;
    // The password in the user-name case must never be echoed back in the message.
    EXPECT_EQ(o.error.description.find("pw"), std::string::npos);
  }
}

TEST_F(ShareClientTest, SuccessOnlyWhenTheServiceTookIt) {
  const std::string requestFile = dir.file("request");
  // The -u flag keeps the relay's output unbuffered, so its port line reaches out() as soon as it
  // prints.
  testsupport::Subprocess relay({testsupport::LocalHttpServer::python(), "-u", "-c", kRelay, requestFile});
  const std::regex served("port ([0-9]+)");
  std::smatch m;
  ASSERT_TRUE(testsupport::Deadline(testsupport::LocalHttpServer::kStartLimit).waitFor([&] {
    return std::regex_search(relay.out(), served);
  })) << relay.err();
  const std::string out = relay.out();
  // Copies the output into a named string first, because the match in m points into the searched
  // string and that string must outlive m.
  ASSERT_TRUE(std::regex_search(out, m, served));
  // Plain http is refused for other hosts in the test above, yet this loopback endpoint is
  // expected to go through.
  const std::string base = "http://127.0.0.1:" + m[1].str() + "/";

  // The relay answers with the status named in the path, so 500 must come back as a failure
  // carrying that code.
  const Outcome refused = shareTo(service(base + "500"));
  EXPECT_EQ(refused.state, ResponseState::Fail);
  EXPECT_EQ(refused.error.code, 500);

  const Outcome taken = shareTo(service(base + "201"));
  EXPECT_EQ(taken.state, ResponseState::Success) << taken.error.description;
  // The relay rewrote this file for the 201 request, so it holds that request's headers and body.
  std::ifstream in(requestFile, std::ios::binary);
  std::stringstream request;
  request << in.rdbuf();
  EXPECT_NE(request.str().find("Authorization: Bearer user-token"), std::string::npos);
  EXPECT_NE(request.str().find("Evening news"), std::string::npos);
  EXPECT_NE(request.str().find("image/png"), std::string::npos);
  EXPECT_EQ(request.str().find("app-secret"), std::string::npos) << "the secret never travels";

  relay.signal(SIGTERM);
  relay.wait(std::chrono::seconds(5));
  // Once the relay is gone nobody listens on its port, so the share fails as a network error
  // rather than with an HTTP status.
  const Outcome gone = shareTo(service(base + "201"));
  EXPECT_EQ(gone.state, ResponseState::Fail) << "nobody listens any more";
  EXPECT_EQ(gone.error.code, ShareSender::kNetworkError);
}

}  // namespace
