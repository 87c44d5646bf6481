#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

class OperationsManagerDelegate;
class TransferManager;

// One call of the JSON web service: the request, then a wait in nested turns
// of the main run loop until one report has come (a result or an error).
class OperationsManager {
 public:
  // The service's base address, ending in "/VaraVuvar.svc/iPhone/".
  static void setServiceBaseAddress(std::string address);
  static std::string serviceBaseAddress();

  explicit OperationsManager(const std::string& method);  // initOperationsWithMethod:
  ~OperationsManager();
  OperationsManager(const OperationsManager&) = delete;
  OperationsManager& operator=(const OperationsManager&) = delete;

  static std::unique_ptr<OperationsManager> initGetPending();
  static std::unique_ptr<OperationsManager> initGetDetail();
  static std::unique_ptr<OperationsManager> initProcessItem();
  static std::unique_ptr<OperationsManager> initGetHomeScreenData();
  static std::unique_ptr<OperationsManager> initDeviceToken();
  static std::unique_ptr<OperationsManager> initGetTVData();
  static std::unique_ptr<OperationsManager> initGetRadioData();
  static std::unique_ptr<OperationsManager> initGetMusicData();

  void setDelegate(std::shared_ptr<OperationsManagerDelegate> delegate) { delegate_ = std::move(delegate); }
  const std::string& method() const { return method_; }
  const std::string& url() const { return url_; }
  int queueCode() const { return queueCode_; }
  void setQueueCode(int code) { queueCode_ = code; }
  bool isFinished() const { return isFinished_; }

  // 1 TV, 2 radio, 3 music (sent as the radio list); any other type sends
  // nothing and reports nothing.
  void GetResourceData(int type);
  void requestForUpdateDeviceToken(const std::vector<uint8_t>& token);
  // Turns the main run loop until a report has come. Every transfer has a
  // watchdog timer, so a turn always ends.
  void waitForDelegateToBeCalled();
  void cancelOperation();

  // Reports from the transfer.
  void succeded(const nlohmann::json& body);
  void issueOnServer(int64_t code);
  void connectionTakingTooLong();
  void connectionFailed();
  void connectionLost();

  // The body both requests send: {"request": "<the inner object as JSON text>"}.
  static std::string requestBody(const nlohmann::json& inner);

 private:
  void start(const nlohmann::json& inner, const std::string& jsonKey);
  void reportError(const std::string& message);

  std::unique_ptr<TransferManager> transferBuffer_;
  std::shared_ptr<OperationsManagerDelegate> delegate_;
  std::string method_;
  std::string url_;
  int queueCode_ = 0;
  bool isFinished_ = false;
};
