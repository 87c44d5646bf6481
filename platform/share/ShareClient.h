#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/share/ShareContent.h"
#include "platform/share/ShareService.h"

namespace ui {
class ActionSheet;
class View;
}  // namespace ui

namespace share {

// The social-sharing client: the services registered at start-up, a share
// sheet listing them, and the sending of content to the chosen one over
// HTTPS (libcurl, certificate checks on, no redirects followed so the
// credentials go nowhere else). The result handler hears Success only
// when the service answered 2xx; a missing credential, a refused or
// unreachable endpoint, a timeout or any other answer is Fail with a
// clear error. The last content shown or sent is kept.
//
// Main thread, except the sending, which runs on a thread per share and
// reports back on the main run loop.
class ShareClient {
 public:
  using ResultHandler = std::function<void(const std::string& service, ResponseState, const ShareError&)>;

  static ShareClient& shared();
  ShareClient();
  ~ShareClient();
  ShareClient(const ShareClient&) = delete;
  ShareClient& operator=(const ShareClient&) = delete;

  void registerApp(const std::string& appKey) { appKey_ = appKey; }
  const std::string& appKey() const { return appKey_; }
  // Adds the service, or replaces the one with its key.
  void connectService(ShareService service);
  const std::vector<ShareService>& services() const { return services_; }

  // A sheet over `container` with one button per service and a cancel
  // button; choosing a service sends the content to it.
  std::shared_ptr<ui::ActionSheet> showShareActionSheet(ui::View* container, ShareContent content,
                                                        ResultHandler handler);
  // Sends `content` to the service `key`.
  void shareContent(const std::string& key, ShareContent content, ResultHandler handler);
  const std::optional<ShareContent>& lastContent() const { return lastContent_; }

  // Waits for the shares on their way (their results are still posted).
  void waitForSends();
  // No services, no content, no sends (tests).
  void reset();

 private:
  class SheetDelegate;
  const ShareService* serviceFor(const std::string& key) const;
  static void report(const ResultHandler& handler, const std::string& key, ResponseState state, ShareError error);

  std::string appKey_;
  std::vector<ShareService> services_;
  std::optional<ShareContent> lastContent_;
  std::unique_ptr<SheetDelegate> sheetDelegate_;
  std::vector<std::thread> sends_;  // main thread
};

}  // namespace share
