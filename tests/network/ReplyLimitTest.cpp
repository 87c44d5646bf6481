// The clients against a server that answers with far more than any listing
// or service reply holds: the reply is cut off at the limit with an error
// saying so, and the memory the client uses stays bounded.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "media/CoreDataFactory.h"
#include "network/OperationsManager.h"
#include "network/OperationsManagerDelegate.h"
#include "network/TransferManager.h"
#include "platform/base/Bundle.h"
#include "platform/base/RunLoop.h"
#include "platform/net/UrlSession.h"
#include "platform/net/WebDavRequest.h"
#include "tests/app/TestHome.h"
#include "tests/support/LogCapture.h"
#include "tests/support/ScopedGlobals.h"
#include "tests/support/Subprocess.h"
#include "tests/support/TempDir.h"

namespace {

using namespace std::chrono_literals;

constexpr int64_t kMiB = 1 << 20;
// Six times the clients' limit, so a client that keeps everything shows.
constexpr int64_t kReplyBytes = 96 * kMiB;
// What the client may have grown by at its peak: the limit's worth of reply
// and its copy while it is handed on, with room for the rest of the turn.
constexpr int64_t kPeakGrowthLimit = 48 * kMiB;

// huge_reply_stub.py on 127.0.0.1; stopped when the object goes away.
class HugeReplyStub {
 public:
  explicit HugeReplyStub(bool announce) {
    server_ = std::make_unique<testsupport::Subprocess>(
        std::vector<std::string>{"python3", PETREL_TEST_SOURCE_DIR "/huge_reply_stub.py", dir_.path(),
                                 std::to_string(kReplyBytes), announce ? "1" : "0"});
    const auto limit = std::chrono::steady_clock::now() + 30s;
    while (port_ == 0 && std::chrono::steady_clock::now() < limit && !server_->wait(20ms)) {
      const std::string out = server_->out();
      if (out.find('\n') != std::string::npos) port_ = std::stoi(out);
    }
  }
  bool started() const { return port_ > 0; }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  // Body bytes the last answer sent before the client stopped reading; -1 before it ended.
  int64_t sent() const {
    const std::string text = testsupport::readFile(dir_.file("sent"));
    return text.empty() ? -1 : std::stoll(text);
  }

 private:
  testsupport::TempDir dir_;
  std::unique_ptr<testsupport::Subprocess> server_;
  int port_ = 0;
};

// The process's resident memory (VmRSS) and its peak (VmHWM), in bytes.
int64_t statusField(const char* name) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(name, 0) == 0) return std::stoll(line.substr(line.find(':') + 1)) * 1024;
  return -1;
}

// Starts measuring: the peak becomes the current resident size.
int64_t resetPeakMemory() {
  std::ofstream("/proc/self/clear_refs") << "5";
  return statusField("VmRSS:");
}

struct WebDavOutcome : net::WebDavRequest::Delegate {
  bool finished = false;
  std::string error;
  void requestDidFinish(net::WebDavRequest&) override { finished = true; }
  void requestDidFail(net::WebDavRequest&, const std::string& e) override {
    finished = true;
    error = e.empty() ? "(empty)" : e;
  }
  std::optional<net::WebDavRequest::Credential> requestDidReceiveAuthenticationChallenge(net::WebDavRequest&,
                                                                                         int) override {
    return std::nullopt;
  }
};

struct ServiceOutcome : OperationsManagerDelegate {
  std::vector<std::string> errors;
  int dataCalls = 0;
  void communicationsError(const std::string& message) override { errors.push_back(message); }
  void setData(const std::vector<std::shared_ptr<ResourceObject>>&) override { ++dataCalls; }
};

struct Case {
  const char* name;
  bool announce;  // Content-Length says how much comes (else: until the connection closes)
};
constexpr Case kCases[] = {{"announced", true}, {"unannounced", false}};

class ReplyLimitTest : public ::testing::Test {
 protected:
  void SetUp() override { loop.makeMain(); }

  // The stub's answer ended after the client stopped reading, and the
  // client's memory grew by far less than the answer.
  void expectBounded(const HugeReplyStub& stub, int64_t residentBefore) {
    const int64_t growth = statusField("VmHWM:") - residentBefore;
    EXPECT_LT(growth, kPeakGrowthLimit) << "peak growth " << growth / kMiB << " MiB";
    ASSERT_TRUE(loop.runUntil([&] { return stub.sent() >= 0; }, 20s));
    EXPECT_LT(stub.sent(), kReplyBytes / 2) << "the client read on after the limit";
  }

  testsupport::TestHome home;
  base::RunLoop loop;
};

TEST_F(ReplyLimitTest, WebDavListingStopsAtTheLimitWithAnError) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    HugeReplyStub stub(c.announce);
    ASSERT_TRUE(stub.started());
    net::UrlSession session(loop);
    WebDavOutcome outcome;
    net::WebDavRequest request(stub.url("/share/"), &outcome, &session);
    const int64_t before = resetPeakMemory();
    request.fetchDirectoryListing();
    ASSERT_TRUE(loop.runUntil([&] { return outcome.finished; }, 30s));
    EXPECT_EQ(outcome.error, "the reply is larger than 16 MiB");
    EXPECT_TRUE(request.directoryListing().empty());
    expectBounded(stub, before);
  }
}

TEST_F(ReplyLimitTest, ServiceReplyStopsAtTheLimitWithAnError) {
  testsupport::OnScopeExit<std::function<void()>> restore{[] {
    TransferManager::setIntervals({});
    OperationsManager::setServiceBaseAddress("http://localhost/VaraVuvar.svc/iPhone/");
    CoreDataFactory::closeStore();
  }};
  TransferManager::setIntervals({10s, 10s});
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    HugeReplyStub stub(c.announce);
    ASSERT_TRUE(stub.started());
    OperationsManager::setServiceBaseAddress(stub.url("/VaraVuvar.svc/iPhone/"));
    testsupport::LogCapture log;
    auto outcome = std::make_shared<ServiceOutcome>();
    OperationsManager manager("GetTVData");
    manager.setDelegate(outcome);
    const int64_t before = resetPeakMemory();
    manager.GetResourceData(1);
    ASSERT_TRUE(manager.isFinished());
    EXPECT_EQ(outcome->dataCalls, 0);
    EXPECT_EQ(outcome->errors, std::vector<std::string>{base::Bundle::main().localizedString("Connection_Failed")});
    EXPECT_TRUE(log.contains("the reply is larger than 16 MiB"));
    expectBounded(stub, before);
  }
}

}  // namespace
