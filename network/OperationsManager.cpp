/*
 * Runs one call of the JSON web service so that the caller sees it as synchronous. A request
 * method starts a TransferManager for the base address plus the method name, then turns the main
 * run loop until one of the report methods sets isFinished_. Each report then goes to the
 * delegate: TV and radio results are parsed into store records, any other method's body is passed
 * on as it came, and failures become localized messages.
 */
#include "network/OperationsManager.h"

#include <nlohmann/json.hpp>

#include "app/AppConfig.h"
#include "network/BundleFactory.h"
#include "network/JsonToCRCManager.h"
#include "network/OperationsManagerDelegate.h"
#include "network/TransferManager.h"
#include "platform/base/Format.h"
#include "platform/base/RunLoop.h"
#include "platform/net/HttpAuthorization.h"

namespace {

// Default base; the method name is appended once, at construction, so a later change of base
// affects only operations made afterwards.
std::string gServiceBase = "http://localhost/VaraVuvar.svc/iPhone/";

}  // namespace

void OperationsManager::setServiceBaseAddress(std::string address) { gServiceBase = std::move(address); }
std::string OperationsManager::serviceBaseAddress() { return gServiceBase; }

OperationsManager::OperationsManager(const std::string& method) : method_(method), url_(gServiceBase + method) {}

OperationsManager::~OperationsManager() = default;

std::unique_ptr<OperationsManager> OperationsManager::initGetPending() {
  return std::make_unique<OperationsManager>("GetPending");
}
std::unique_ptr<OperationsManager> OperationsManager::initGetDetail() {
  return std::make_unique<OperationsManager>("GetItemDetail");
}
std::unique_ptr<OperationsManager> OperationsManager::initProcessItem() {
  return std::make_unique<OperationsManager>("ProcessQueueItem");
}
std::unique_ptr<OperationsManager> OperationsManager::initGetHomeScreenData() {
  return std::make_unique<OperationsManager>("GetDataForHomeScreen");
}
std::unique_ptr<OperationsManager> OperationsManager::initDeviceToken() {
  return std::make_unique<OperationsManager>("UpdateDeviceToken");
}
std::unique_ptr<OperationsManager> OperationsManager::initGetTVData() {
  return std::make_unique<OperationsManager>("GetTVData");
}
std::unique_ptr<OperationsManager> OperationsManager::initGetRadioData() {
  return std::make_unique<OperationsManager>("GetRadioData");
}
std::unique_ptr<OperationsManager> OperationsManager::initGetMusicData() {
  // Music asks for the same method as radio, so its reply is parsed as the radio list in succeded.
  return std::make_unique<OperationsManager>("GetRadioData");
}

std::string OperationsManager::requestBody(const nlohmann::json& inner) {
  // The inner object travels as JSON text inside a string, e.g.
  // {"request":"{\"actionType\":\"1\",\"langId\":\"0\"}"}, with keys in nlohmann's sorted order.
  return nlohmann::json{{"request", inner.dump()}}.dump();
}

void OperationsManager::start(const nlohmann::json& inner, const std::string& jsonKey) {
  // Resetting first destroys any earlier transfer before the new one is made, so one operation
  // never holds two; clearing isFinished_ lets the wait run again.
  isFinished_ = false;
  transferBuffer_.reset();
  transferBuffer_ = std::make_unique<TransferManager>(requestBody(inner), url_, this, jsonKey);
}

void OperationsManager::GetResourceData(int type) {
  if (type < 1 || type > 3) return;
  // Type 3 is sent as actionType 2 and read under the radio result key; langId is 1 for a Chinese
  // setup, else 0.
  const nlohmann::json inner = {{"langId", AppConfig::isChinese() ? "1" : "0"},
                                {"actionType", std::to_string(type == 3 ? 2 : type)}};
  start(inner, type == 1 ? "GetTVDataResult" : "GetRadioDataResult");
  waitForDelegateToBeCalled();
}

void OperationsManager::requestForUpdateDeviceToken(const std::vector<uint8_t>& token) {
  // The token's raw bytes are base64-encoded into the DeviceToken member.
  start({{"DeviceToken", net::base64Encode(std::string(token.begin(), token.end()))}}, "UpdateDeviceTokenResult");
  waitForDelegateToBeCalled();
}

void OperationsManager::waitForDelegateToBeCalled() {
  // With no main run loop, or no transfer, the wait returns at once, whether or not a report came.
  base::RunLoop* loop = base::RunLoop::main();
  // runOnce returns after any task, timer or descriptor event, so the flag
  // is looked at after the watchdog fires too.
  while (!isFinished_ && transferBuffer_ && loop) loop->runOnce();
}

void OperationsManager::cancelOperation() {
  if (transferBuffer_) transferBuffer_->cancelTransfer();
}

void OperationsManager::succeded(const nlohmann::json& body) {
  // Set before the delegate check, so the wait ends even when there is no delegate.
  isFinished_ = true;
  if (!delegate_) return;
  // Dispatch is by method name: TV and radio replies (music included) are stored as records; any
  // other reply goes to the delegate unparsed.
  if (method_ == "GetTVData") {
    delegate_->setData(JsonToCRCManager::getTVDataFromDictionary(body));
  } else if (method_ == "GetRadioData") {
    delegate_->setData(JsonToCRCManager::getRadioDataFromDictionary(body));
  } else {
    delegate_->loadCompleteWithResponse_ofMethod(body, method_);
  }
}

void OperationsManager::reportError(const std::string& message) {
  isFinished_ = true;
  if (delegate_) delegate_->communicationsError(message);
}

void OperationsManager::issueOnServer(int64_t code) {
  // The localized template takes the code through its %d.
  reportError(base::stringWithFormat(BundleFactory::getMessageForKey("Connection_Error_%d").c_str(), code));
}
void OperationsManager::connectionTakingTooLong() {
  reportError(BundleFactory::getMessageForKey("Connection_Took_Too_Long"));
}
void OperationsManager::connectionFailed() { reportError(BundleFactory::getMessageForKey("Connection_Failed")); }
void OperationsManager::connectionLost() { reportError(BundleFactory::getMessageForKey("Connection_Lost")); }
