/*
 * Keeps the registered services, offers them on an action sheet and sends content to the chosen
 * one. SheetDelegate maps a button index back to services() and calls shareContent(). Refusals
 * found without the network are reported at once. Real sends run ShareSender::send on a thread of
 * their own, kept in sends_ until waitForSends() joins them. Every result, wherever it comes from,
 * goes through report(), which posts it to the main run loop.
 */
#include "platform/share/ShareClient.h"

#include <memory>

#include "platform/base/Bundle.h"
#include "platform/base/RunLoop.h"
#include "platform/share/ShareSender.h"
#include "platform/ui/ActionSheet.h"

namespace share {

namespace {
std::string L(const std::string& key) { return base::Bundle::main().localizedString(key); }
}  // namespace

// The sheet's delegate: the chosen button's service gets the content.
class ShareClient::SheetDelegate : public ui::ActionSheetDelegate {
 public:
  SheetDelegate(ShareClient& client, ShareContent content, ResultHandler handler)
      : client_(client), content_(std::move(content)), handler_(std::move(handler)) {}

  void actionSheet_clickedButtonAtIndex(ui::ActionSheet* sheet, int index) override {
    const auto& services = client_.services();
    // Buttons were added in the order of services_, so a service's index is its button's index.
    // The cancel button, added last, and any out-of-range index report Cancel.
    if (index >= 0 && index < static_cast<int>(services.size()) && index != sheet->cancelButtonIndex()) {
      client_.shareContent(services[index].key, content_, handler_);
    } else {
      ShareClient::report(handler_, "", ResponseState::Cancel, {});
    }
  }

 private:
  ShareClient& client_;
  ShareContent content_;
  ResultHandler handler_;
};

ShareClient& ShareClient::shared() {
  static ShareClient client;
  return client;
}

ShareClient::ShareClient() = default;

ShareClient::~ShareClient() { waitForSends(); }

void ShareClient::connectService(ShareService service) {
  // A service whose key is already known keeps its place in the list.
  for (ShareService& s : services_)
    if (s.key == service.key) {
      s = std::move(service);
      return;
    }
  services_.push_back(std::move(service));
}

const ShareService* ShareClient::serviceFor(const std::string& key) const {
  for (const ShareService& s : services_)
    if (s.key == key) return &s;
  return nullptr;
}

std::shared_ptr<ui::ActionSheet> ShareClient::showShareActionSheet(ui::View* container, ShareContent content,
                                                                   ResultHandler handler) {
  // Copied before the content is moved into the delegate.
  lastContent_ = content;
  sheetDelegate_ = std::make_unique<SheetDelegate>(*this, std::move(content), std::move(handler));
  auto sheet = std::make_shared<ui::ActionSheet>();
  sheet->setTitle(L("TxtShareTitle"));
  sheet->setDelegate(sheetDelegate_.get());
  for (const ShareService& s : services_) sheet->addButtonWithTitle(s.title);
  sheet->setCancelButtonIndex(sheet->addButtonWithTitle(L("MenuCancel")));
  if (container != nullptr) sheet->showInView(container);
  return sheet;
}

void ShareClient::shareContent(const std::string& key, ShareContent content, ResultHandler handler) {
  lastContent_ = content;
  const ShareService* service = serviceFor(key);
  if (service == nullptr) {
    report(handler, key, ResponseState::Fail, ShareError{ShareSender::kBadEndpoint, "no service \"" + key + "\""});
    return;
  }
  // Refusals that need no network are reported at once, still on the loop.
  if (!service->hasCredentials() || !ShareSender::endpointProblem(service->endpoint).empty()) {
    // Here ShareSender::send returns from its first checks, so nothing is sent and only the error
    // is built.
    const ShareSender::Result r = ShareSender::send(*service, content);
    report(handler, key, r.state, r.error);
    return;
  }
  // The thread gets its own copy of the service, so later changes to services_ do not reach it.
  sends_.emplace_back([service = *service, content = std::move(content), handler = std::move(handler)] {
    const ShareSender::Result r = ShareSender::send(service, content);
    report(handler, service.key, r.state, r.error);
  });
}

// On the main run loop, never inline: the caller finishes first.
void ShareClient::report(const ResultHandler& handler, const std::string& key, ResponseState state, ShareError error) {
  if (!handler) return;
  // Without a main loop the handler is never called.
  if (base::RunLoop* loop = base::RunLoop::main())
    loop->post([handler, key, state, error = std::move(error)] { handler(key, state, error); });
}

void ShareClient::waitForSends() {
  for (std::thread& t : sends_)
    if (t.joinable()) t.join();
  sends_.clear();
}

void ShareClient::reset() {
  // Joined first, so no send is still running when the state is cleared.
  waitForSends();
  services_.clear();
  appKey_.clear();
  lastContent_.reset();
  sheetDelegate_.reset();
}

}  // namespace share
