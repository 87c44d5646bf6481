#pragma once

#include <chrono>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "platform/net/HttpTransfer.h"

namespace base {
class Timer;
}
class OperationsManager;

// One JSON POST to the web service, guarded by a watchdog: the first piece
// of the answer must come within `first`, and every later one within `gap`
// of the one before. The reply's member named by the result key holds JSON
// text whose "ResponseStatusCode" decides the report. Runs on the main loop.
class TransferManager {
 public:
  struct Intervals {
    std::chrono::milliseconds first{std::chrono::seconds(120)};
    std::chrono::milliseconds gap{std::chrono::seconds(15)};
  };
  // The watchdog's intervals for transfers started afterwards (tests shorten them).
  static void setIntervals(Intervals intervals);
  static Intervals intervals();

  // initWithBody:toSite:andDelegate:andJsonKey: — starts the POST at once.
  TransferManager(const std::string& body, const std::string& site, OperationsManager* delegateCallBack,
                  std::string jsonKey);
  ~TransferManager();
  TransferManager(const TransferManager&) = delete;
  TransferManager& operator=(const TransferManager&) = delete;

  // Stops the watchdog and the connection; nothing is reported afterwards.
  void cancelTransfer();

  const std::string& jsonKey() const { return jsonKey_; }

 private:
  void armWatchdog(std::chrono::milliseconds after);
  void stopWatchdog();
  void manualTimeOut();
  void connectionDidFinishLoading();
  void connectionDidFailWithError(const std::string& error);

  std::shared_ptr<net::HttpTransfer> theConnection_;
  std::string receivedData_;
  OperationsManager* delegateCallBack_;  // not owned: it owns this transfer
  std::shared_ptr<base::Timer> timeoutTimer_;
  std::string jsonKey_;
  std::chrono::milliseconds gap_;
};
