/*
 * Each test queues a reply on the local service stub, runs one call on a fresh OperationsManager
 * whose delegate is a Recorder, then checks what the delegate got and which requests the stub saw.
 * SetUp makes the test loop main, points the manager at the stub and sets TransferManager's
 * intervals before any call. The restore member puts the default address and intervals back and
 * closes the store. Because call expects the manager to be finished when GetResourceData returns,
 * results are read straight after it.
 */
#include "network/OperationsManager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>

#include "media/CoreDataFactory.h"
#include "network/OperationsManagerDelegate.h"
#include "media/ResourceObject.h"
#include "network/TransferManager.h"
#include "platform/base/Bundle.h"
#include "platform/base/Format.h"
#include "platform/base/RunLoop.h"
#include "tests/app/TestHome.h"
#include "tests/network/ServiceStub.h"
#include "tests/support/ScopedGlobals.h"

namespace {

using namespace std::chrono_literals;

// Keeps every delegate callback for checking: errors in arrival order, the last record list with a
// count of setData calls, and the last response with its method.
struct Recorder : OperationsManagerDelegate {
  std::vector<std::string> errors;
  std::vector<std::shared_ptr<ResourceObject>> records;
  int dataCalls = 0;
  nlohmann::json response;
  std::string method;
  void communicationsError(const std::string& message) override { errors.push_back(message); }
  // records is replaced on each call, so dataCalls is what shows whether data came more than once.
  void setData(const std::vector<std::shared_ptr<ResourceObject>>& r) override {
    ++dataCalls;
    records = r;
  }
  void loadCompleteWithResponse_ofMethod(const nlohmann::json& r, const std::string& m) override {
    response = r;
    method = m;
  }
};

// Expected messages come from the same bundle lookup as the code's own, so they match whatever
// language the bundle resolves.
std::string localized(const std::string& key) { return base::Bundle::main().localizedString(key); }

// A reply whose result member holds `inner` as JSON text.
std::string replyWith(const std::string& key, const nlohmann::json& inner) {
  // inner is dumped to a string, so the member's value is JSON text inside JSON, e.g.
  // {"GetTVDataResult":"{\"ResponseStatusCode\":0,...}"}.
  return nlohmann::json{{key, inner.dump()}}.dump();
}

class OperationsManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    loop.makeMain();
    ASSERT_TRUE(stub.started());
    OperationsManager::setServiceBaseAddress(stub.base());
    // Short enough for a test, long enough that a loaded machine answers
    // a normal reply in time.
    TransferManager::setIntervals({10s, 10s});
  }

  // Runs one call of `type` on a fresh manager; answers its delegate.
  std::shared_ptr<Recorder> call(int type, const char* method = "GetTVData") {
    auto manager = std::make_unique<OperationsManager>(method);
    auto recorder = std::make_shared<Recorder>();
    manager->setDelegate(recorder);
    manager->GetResourceData(type);
    EXPECT_TRUE(manager->isFinished());
    return recorder;
  }

  testsupport::TestHome home;
  base::RunLoop loop;
  testsupport::ServiceStub stub;
  // Declared last, so it is destroyed first: the globals are reset and the store closed while
  // stub, loop and home still exist.
  testsupport::OnScopeExit<std::function<void()>> restore{[] {
    TransferManager::setIntervals({});
    OperationsManager::setServiceBaseAddress("http://localhost/VaraVuvar.svc/iPhone/");
    CoreDataFactory::closeStore();
  }};
};

TEST_F(OperationsManagerTest, ServerStatusDecidesTheReport) {
  const nlohmann::json tvList = nlohmann::json::array(
      {{{"Valid", true}, {"TVName", "One"}, {"TVAddress", "http://a/1"}, {"TVCountry", "X"}, {"GroupDesc", "G"}},
       {{"Valid", false}, {"TVName", "Off"}, {"TVAddress", "http://a/2"}, {"TVCountry", "X"}, {"GroupDesc", "G"}},
       {{"Valid", true}, {"TVName", "Two"}, {"TVAddress", "http://a/3"}, {"TVCountry", "Y"}, {"GroupDesc", "H"}}});
  // The status as the service writes it, as JSON text.
  auto withStatus = [&](const std::string& status) {
    // The status is spliced in as raw text so literals such as 2^64, 0.5 or false reach the parser
    // exactly as written.
    return nlohmann::json{
        {"GetTVDataResult", "{\"ResponseStatusCode\": " + status + ", \"ResponseBody\": " + tvList.dump() + "}"}}
        .dump();
  };
  struct Case {
    const char* name;
    std::string reply;
    // The number expected inside the Connection_Error message; when empty the call must succeed
    // with data.
    std::optional<int64_t> code;  // none: success
  };
  // nlohmann::json reads 2^63 up to 2^64-1 as unsigned, so those expect INT64_MAX; 2^64 becomes a
  // float and, like a missing, wrongly typed or unparsable status, expects code 1.
  const Case cases[] = {
      {"status 0", replyWith("GetTVDataResult", {{"ResponseStatusCode", 0}, {"ResponseBody", tvList}}), {}},
      {"status 3", replyWith("GetTVDataResult", {{"ResponseStatusCode", 3}, {"ResponseBody", nullptr}}), 3},
      {"negative status", withStatus("-7"), -7},
      // Non-zero statuses that an int cannot hold (some become 0 in one).
      {"status 2^32", withStatus("4294967296"), 4294967296},
      {"status 2^40", withStatus("1099511627776"), 1099511627776},
      {"status -2^63", withStatus("-9223372036854775808"), INT64_MIN},
      {"status 2^63", withStatus("9223372036854775808"), INT64_MAX},  // beyond 64 bits signed: the largest
      {"status 2^64-1", withStatus("18446744073709551615"), INT64_MAX},
      {"status 2^64", withStatus("18446744073709551616"), 1},  // not an integer any more
      {"no status", replyWith("GetTVDataResult", {{"ResponseBody", tvList}}), 1},
      {"no result member", replyWith("SomethingElse", {{"ResponseStatusCode", 0}}), 1},
      {"status as text", replyWith("GetTVDataResult", {{"ResponseStatusCode", "0"}}), 1},
      {"status as a fraction", withStatus("0.5"), 1},
      {"status as a boolean", withStatus("false"), 1},
      {"not JSON", "<html>busy</html>", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    stub.reply(c.reply);
    auto r = call(1);
    if (!c.code) {
      EXPECT_TRUE(r->errors.empty());
      ASSERT_EQ(r->dataCalls, 1);
      // Two, not three: the entry with Valid false is dropped. "Two" sat at position 2 in the
      // reply but gets index 1, so indexes count kept records only.
      ASSERT_EQ(r->records.size(), 2u);
      EXPECT_EQ(r->records[0]->resourceName(), "One");
      EXPECT_EQ(r->records[1]->resourceAddress(), "http://a/3");
      EXPECT_EQ(r->records[1]->index(), 1);
    } else {
      EXPECT_EQ(r->dataCalls, 0);
      EXPECT_EQ(r->errors.size(), 1u);
      // Guards errors[0] below without stopping the loop over cases.
      if (r->errors.size() != 1) continue;  // the other cases still run
      // The expected text is the localized format filled with the code; the next check also
      // requires the code's digits to appear.
      EXPECT_EQ(r->errors[0], base::stringWithFormat(localized("Connection_Error_%d").c_str(), *c.code));
      EXPECT_NE(r->errors[0].find(std::to_string(*c.code)), std::string::npos);
    }
  }
}

TEST_F(OperationsManagerTest, RequestsCarryTheInnerObjectAsText) {
  stub.reply(replyWith("GetRadioDataResult", {{"ResponseStatusCode", 0}, {"ResponseBody", nlohmann::json::array()}}));
  // Type 3 is sent under the method name passed here.
  auto radio = call(3, "GetRadioData");  // the music list is asked for as the radio list
  EXPECT_EQ(radio->dataCalls, 1);
  EXPECT_TRUE(radio->errors.empty());
  OperationsManager unknown("GetRadioData");
  // isFinished stays false, showing no request ran; the stub's count of two requests below
  // confirms nothing was sent.
  unknown.GetResourceData(0);  // an unknown type sends nothing and reports nothing
  EXPECT_FALSE(unknown.isFinished());

  auto token = OperationsManager::initDeviceToken();
  auto recorder = std::make_shared<Recorder>();
  token->setDelegate(recorder);
  stub.reply(replyWith("UpdateDeviceTokenResult", {{"ResponseStatusCode", 0}, {"ResponseBody", {{"ok", 1}}}}));
  // These five bytes must arrive base64-encoded as "3q2+7wE=" in the request body.
  token->requestForUpdateDeviceToken({0xde, 0xad, 0xbe, 0xef, 0x01});
  EXPECT_EQ(recorder->method, "UpdateDeviceToken");
  EXPECT_EQ(recorder->response, (nlohmann::json{{"ok", 1}}));

  const auto requests = stub.requests();
  // One for the radio call and one for the token; the unknown type added none.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0]["path"], "/VaraVuvar.svc/iPhone/GetRadioData");
  EXPECT_EQ(requests[0]["type"], "application/json;charset=utf-8");
  const auto outer = nlohmann::json::parse(requests[0]["body"].get<std::string>());
  ASSERT_TRUE(outer["request"].is_string());
  // Both langId and actionType are sent as strings.
  EXPECT_EQ(nlohmann::json::parse(outer["request"].get<std::string>()),
            (nlohmann::json{{"langId", "0"}, {"actionType", "2"}}));
  EXPECT_EQ(requests[1]["path"], "/VaraVuvar.svc/iPhone/UpdateDeviceToken");
  const auto tokenBody = nlohmann::json::parse(requests[1]["body"].get<std::string>());
  EXPECT_EQ(nlohmann::json::parse(tokenBody["request"].get<std::string>()),
            (nlohmann::json{{"DeviceToken", "3q2+7wE="}}));
}

TEST_F(OperationsManagerTest, WatchdogAllowsSlowRepliesAndEndsSilentOnes) {
  const std::string ok =
      replyWith("GetTVDataResult", {{"ResponseStatusCode", 0}, {"ResponseBody", nlohmann::json::array()}});
  // Whole reply takes ~1.2 s, longer than the first interval, with no gap
  // near the allowed one.
  TransferManager::setIntervals({600ms, 2s});
  // Seven pieces 0.2 s apart: about 1.2 s overall, past the 600 ms first interval, yet every gap
  // is far under the 2 s allowed.
  stub.reply(ok, 7, 0.2);
  auto slow = call(1);
  EXPECT_TRUE(slow->errors.empty());
  EXPECT_EQ(slow->dataCalls, 1);

  // A gap longer than allowed between two pieces.
  TransferManager::setIntervals({5s, 300ms});
  // Two pieces 2 s apart: the gap passes the 300 ms limit while the 5 s first interval is never
  // reached.
  stub.reply(ok, 2, 2.0);
  auto gap = call(1);
  EXPECT_EQ(gap->errors, std::vector<std::string>{localized("Connection_Took_Too_Long")});

  // Nothing at all: the watchdog timer is the only thing that ever happens,
  // and the nested wait must come back from it.
  TransferManager::setIntervals({300ms, 300ms});
  // The stub accepts but never answers, so only the watchdog can end the call.
  stub.hang();
  auto silent = call(1);
  EXPECT_EQ(silent->errors, std::vector<std::string>{localized("Connection_Took_Too_Long")});
}

TEST_F(OperationsManagerTest, RefusedConnectionIsReportedOnce) {
  // Nothing listens on loopback port 1, so the connection is refused and exactly one
  // Connection_Failed must be reported, with no timeout error after it.
  OperationsManager::setServiceBaseAddress("http://127.0.0.1:1/VaraVuvar.svc/iPhone/");
  auto r = call(1);
  EXPECT_EQ(r->errors, std::vector<std::string>{localized("Connection_Failed")});
}

}  // namespace
