#include "platform/upnp/ContainerBrowse.h"

#include <algorithm>
#include <charconv>

#include "platform/base/Logger.h"
#include "platform/base/RunLoop.h"
#include "platform/net/HttpTransfer.h"
#include "platform/net/UrlSession.h"
#include "platform/upnp/ContentDirectory.h"
#include "platform/upnp/Device.h"
#include "platform/upnp/DidlLite.h"

namespace upnp {

namespace {

constexpr base::Logger kLog("upnp/browse");
constexpr size_t kMaxAnswer = 8 * 1024 * 1024;
constexpr int kMaxPages = 200;
constexpr size_t kMaxChildren = 50000;

long long numberOf(const std::string& text) {
  long long value = -1;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() ? value : -1;
}

}  // namespace

ContainerBrowse::ContainerBrowse(std::string controlURL, std::string ObjectID, std::string SortCriteria,
                                 Callbacks callbacks, Limits limits)
    : controlURL_(std::move(controlURL)),
      ObjectID_(std::move(ObjectID)),
      SortCriteria_(std::move(SortCriteria)),
      callbacks_(std::move(callbacks)),
      limits_(limits),
      deadline_(Clock::now() + limits.deadline) {
  requestPage();
}

ContainerBrowse::~ContainerBrowse() { stopWaiting(); }

void ContainerBrowse::stopWaiting() {
  if (transfer_) transfer_->cancel();
  transfer_.reset();
  if (watchdog_) watchdog_->invalidate();
  watchdog_.reset();
}

void ContainerBrowse::requestPage() {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
  const auto wait = std::min(limits_.pageTimeout, left);
  if (wait <= std::chrono::milliseconds(0)) {
    end(Outcome::TimedOut);
    return;
  }
  net::UrlRequest request;
  request.url = controlURL_;
  request.method = "POST";
  request.body = ContentDirectory::browseEnvelope(ObjectID_, "BrowseDirectChildren", "*", std::to_string(start_), "0",
                                                  SortCriteria_);
  request.headers = {"Content-Type: text/xml; charset=\"utf-8\"",
                     std::string("SOAPAction: \"") + kContentDirectoryType + "#Browse\"", "Expect:"};
  request.connectTimeout = wait;
  request.direct = true;
  body_.clear();
  tooLarge_ = false;
  net::HttpTransfer::Callbacks callbacks;
  callbacks.onData = [this](std::string_view bytes) {
    if (body_.size() + bytes.size() > kMaxAnswer) {
      tooLarge_ = true;
      transfer_->cancel();
      pageArrived(std::string(), 0);
      return;
    }
    body_.append(bytes);
  };
  callbacks.onFinish = [this] { pageArrived(body_, transfer_ ? transfer_->status() : 0); };
  callbacks.onFail = [this](const std::string& error) {
    kLog.info("Browse of %s failed: %s", ObjectID_.c_str(), error.c_str());
    pageArrived(std::string(), 0);
  };
  transfer_ = net::UrlSession::forMainLoop().start(request, std::move(callbacks));
  if (!transfer_) {
    end(pages_ == 0 ? Outcome::Failed : Outcome::Complete);
    return;
  }
  if (watchdog_) watchdog_->invalidate();
  watchdog_ = base::RunLoop::main()->scheduleTimer(wait, false, [this](base::Timer&) {
    kLog.info("Browse of %s: no answer in time", ObjectID_.c_str());
    end(Outcome::TimedOut);
  });
}

void ContainerBrowse::pageArrived(const std::string& body, long status) {
  if (finished_) return;
  if (tooLarge_) kLog.info("Browse of %s: answer larger than %zu bytes", ObjectID_.c_str(), kMaxAnswer);
  const ContentDirectory::BrowseResult result =
      status >= 200 && status < 300 ? ContentDirectory::parseBrowseResponse(body) : ContentDirectory::BrowseResult();
  ++pages_;
  if (!result.ok) {
    // Whatever came before stays: a listing cut short is still a listing.
    end(pages_ == 1 ? Outcome::Failed : Outcome::Complete);
    return;
  }
  std::vector<std::shared_ptr<MediaObject>> page;
  DidlLite::parse(result.Result, false, page);
  long long returned = numberOf(result.NumberReturned);
  if (returned < 0) returned = static_cast<long long>(page.size());
  const long long total = numberOf(result.TotalMatches);
  if (received_ + page.size() > kMaxChildren) page.resize(kMaxChildren - received_);
  received_ += page.size();
  if (!page.empty() && callbacks_.onPage) callbacks_.onPage(std::move(page));
  if (finished_) return;
  start_ += returned;
  // A server that caps its answers tells the whole count in TotalMatches.
  if (returned <= 0 || total <= 0 || start_ >= total || pages_ >= kMaxPages || received_ >= kMaxChildren) {
    end(Outcome::Complete);
    return;
  }
  requestPage();
}

void ContainerBrowse::end(Outcome outcome) {
  if (finished_) return;
  finished_ = true;
  stopWaiting();
  if (callbacks_.onEnd) callbacks_.onEnd(outcome);
}

}  // namespace upnp
