/*
 * Sends one JSON POST through UrlSession on the main loop and reports the outcome to the
 * OperationsManager as connectionFailed, connectionTakingTooLong, issueOnServer with a code, or
 * succeded with the response body. A single timer is the watchdog: armed with the first interval
 * at start, rearmed with the gap on each chunk, and stopped on finish, failure or cancel. The
 * intervals are a process-wide value read when each transfer is constructed.
 */
#include "network/TransferManager.h"

#include <cstdint>
#include <nlohmann/json.hpp>

#include "network/OperationsManager.h"
#include "platform/base/Logger.h"
#include "platform/base/RunLoop.h"
#include "platform/net/UrlSession.h"

namespace {

constexpr base::Logger kLog("network/service");

// Each transfer copies these at construction, so a later setIntervals changes only transfers
// started after it.
TransferManager::Intervals gIntervals;

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  // The search resumes after the inserted text, so a replacement is never rescanned: "a%20%20b"
  // becomes "a  b".
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// The reply's result member: JSON text (or, leniently, the object itself).
nlohmann::json resultMember(const std::string& reply, const std::string& key) {
  // Parsing runs with exceptions off. Invalid text gives a discarded value, which is not an
  // object, so the answer is null.
  auto outer = nlohmann::json::parse(reply, nullptr, false);
  if (!outer.is_object()) return nullptr;
  auto it = outer.find(key);
  if (it == outer.end()) return nullptr;
  // Invalid inner text gives a discarded value, and the caller reports that as issueOnServer(1).
  if (it->is_string()) return nlohmann::json::parse(it->get<std::string>(), nullptr, false);
  return *it;
}

// An integer status as a 64-bit code, never narrowed to 0: an unsigned one
// beyond the signed range saturates.
int64_t statusCode(const nlohmann::json& status) {
  if (status.is_number_unsigned()) {
    const uint64_t value = status.get<uint64_t>();
    // For example, 2^64-1 becomes INT64_MAX, so the code stays non-zero and is still reported as a
    // failure.
    return value > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(value);
  }
  return status.get<int64_t>();
}

}  // namespace

void TransferManager::setIntervals(Intervals intervals) { gIntervals = intervals; }
TransferManager::Intervals TransferManager::intervals() { return gIntervals; }

TransferManager::TransferManager(const std::string& body, const std::string& site, OperationsManager* delegateCallBack,
                                 std::string jsonKey)
    : delegateCallBack_(delegateCallBack), jsonKey_(std::move(jsonKey)), gap_(gIntervals.gap) {
  net::UrlRequest request;
  request.url = site;
  request.method = "POST";
  request.headers = {"Content-Type: application/json;charset=utf-8", "Content-Length: " + std::to_string(body.size())};
  request.body = body;
  // Connecting may take as long as any gap the watchdog allows.
  request.connectTimeout = gIntervals.gap;
  net::HttpTransfer::Callbacks callbacks;
  // Each response starts with an empty buffer, so bytes from an earlier response are not kept.
  callbacks.onResponse = [this](long) { receivedData_.clear(); };
  callbacks.onData = [this](std::string_view bytes) {
    // Every chunk restarts the watchdog with the gap interval.
    armWatchdog(gap_);
    receivedData_.append(bytes);
  };
  callbacks.onFinish = [this] { connectionDidFinishLoading(); };
  callbacks.onFail = [this](const std::string& error) { connectionDidFailWithError(error); };
  theConnection_ = net::UrlSession::forMainLoop().start(request, std::move(callbacks));
  // The watchdog is armed before the start is checked. If the start failed, it is stopped again
  // and connectionFailed is reported from inside the constructor.
  armWatchdog(gIntervals.first);
  if (!theConnection_) {
    stopWatchdog();
    delegateCallBack_->connectionFailed();
  }
}

TransferManager::~TransferManager() { cancelTransfer(); }

void TransferManager::cancelTransfer() {
  stopWatchdog();
  if (theConnection_) theConnection_->cancel();
}

void TransferManager::armWatchdog(std::chrono::milliseconds after) {
  // Stopping first keeps at most one timer pending.
  stopWatchdog();
  timeoutTimer_ = base::RunLoop::main()->scheduleTimer(after, false, [this](base::Timer&) { manualTimeOut(); });
}

void TransferManager::stopWatchdog() {
  if (timeoutTimer_) timeoutTimer_->invalidate();
  timeoutTimer_.reset();
}

void TransferManager::manualTimeOut() {
  // The timer is only released here, because it is the one firing and does not repeat.
  timeoutTimer_.reset();
  if (theConnection_) theConnection_->cancel();
  kLog.warn("the service did not answer in time");
  delegateCallBack_->connectionTakingTooLong();
}

void TransferManager::connectionDidFailWithError(const std::string& error) {
  stopWatchdog();
  kLog.warn("service request failed: %s", error.c_str());
  delegateCallBack_->connectionFailed();
}

void TransferManager::connectionDidFinishLoading() {
  stopWatchdog();
  // Every "%20" in the reply is turned into a blank before parsing.
  const nlohmann::json result = resultMember(replaceAll(receivedData_, "%20", " "), jsonKey_);
  const auto status = result.is_object() ? result.find("ResponseStatusCode") : result.end();
  // A missing or non-object result, a missing status, or a non-integer status is reported as
  // issueOnServer(1).
  if (!result.is_object() || status == result.end() || !status->is_number_integer()) {
    delegateCallBack_->issueOnServer(1);
    return;
  }
  const int64_t code = statusCode(*status);
  // Any non-zero code, negative ones included, is passed on as is.
  if (code != 0) {
    delegateCallBack_->issueOnServer(code);
    return;
  }
  auto body = result.find("ResponseBody");
  // A missing "ResponseBody" is passed on as null JSON.
  delegateCallBack_->succeded(body != result.end() ? *body : nlohmann::json());
}
