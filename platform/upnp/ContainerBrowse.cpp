/*
 * Lists a container's children in pages through libgupnp without blocking the main thread. For
 * each page, the main-thread ContainerBrowse makes a Request and posts it to the control point's
 * thread. There the Browse action is started and answered, the DIDL-Lite is parsed, and the Page
 * is posted back to the main thread. That page reaches pageArrived only if the browse still exists
 * and the request is still the current one. pageArrived then asks for the next page or ends the
 * listing. Each page also has a watchdog timer, and end runs once, cancelling whatever is still
 * pending.
 */
#include "platform/upnp/ContainerBrowse.h"

#include <libgupnp/gupnp.h>

#include <algorithm>
#include <charconv>

#include "platform/base/Logger.h"
#include "platform/base/RunLoop.h"
#include "platform/upnp/ControlPoint.h"
#include "platform/upnp/DidlLite.h"

namespace upnp {

namespace {

constexpr base::Logger kLog("upnp/browse");
constexpr int kMaxPages = 200;
constexpr size_t kMaxChildren = 50000;

// A whole decimal string gives its value; null, non-digits, trailing text or a value too large for
// long long all give -1, so "12" is 12 and "12a" is -1.
long long numberOf(const char* text) {
  if (!text) return -1;
  const std::string_view view(text);
  long long value = -1;
  const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value);
  return error == std::errc() && end == view.data() + view.size() ? value : -1;
}

}  // namespace

// One Browse action: made on the main thread, sent and answered on the
// control point's thread, its page handed back to the main thread.
class ContainerBrowse::Request : public std::enable_shared_from_this<Request> {
 public:
  // The Request holds its own copies of the browse parameters and only a weak reference to the
  // owner's cell, so it can outlive the ContainerBrowse.
  Request(std::shared_ptr<const Device> server, std::string ObjectID, std::string SortCriteria, long long start,
          std::weak_ptr<ContainerBrowse*> owner)
      : server_(std::move(server)),
        ObjectID_(std::move(ObjectID)),
        SortCriteria_(std::move(SortCriteria)),
        start_(start),
        owner_(std::move(owner)) {}
  ~Request() { g_object_unref(cancellable_); }

  // The posted task holds a strong reference, which keeps the Request alive until sendNow runs. A
  // Request must therefore already be owned by a shared_ptr when send is called.
  void send() {
    ControlPoint::shared().post([self = shared_from_this()] { self->sendNow(); });
  }
  // Any thread: the answer, if it still comes, is dropped.
  void cancel() { g_cancellable_cancel(cancellable_); }

 private:
  // Passed as raw user data through the async call; its strong reference keeps the Request alive
  // until answered runs, and the action is kept there to read the result and release it.
  struct InFlight {
    std::shared_ptr<Request> request;
    GUPnPServiceProxyAction* action;
  };

  void sendNow() {
    GUPnPServiceProxy* proxy = ControlPoint::shared().serviceProxy(*server_, kContentDirectoryType);
    // A default Page has ok false, so pageArrived reports Failed on the first page and Complete on
    // later ones.
    if (!proxy) {
      kLog.info("Browse of %s: the server is gone or has no directory of its own", ObjectID_.c_str());
      handBack(Page());
      return;
    }
    const std::string start = std::to_string(start_);
    // Under the ContentDirectory standard, a RequestedCount of 0 asks for every child from
    // StartingIndex on; a server that returns fewer leaves the rest to later pages.
    GUPnPServiceProxyAction* action = gupnp_service_proxy_action_new(
        "Browse", "ObjectID", G_TYPE_STRING, ObjectID_.c_str(), "BrowseFlag", G_TYPE_STRING, "BrowseDirectChildren",
        "Filter", G_TYPE_STRING, "*", "StartingIndex", G_TYPE_STRING, start.c_str(), "RequestedCount", G_TYPE_STRING,
        "0", "SortCriteria", G_TYPE_STRING, SortCriteria_.c_str(), nullptr);
    auto* inFlight = new InFlight{shared_from_this(), action};
    gupnp_service_proxy_call_action_async(proxy, action, cancellable_, &Request::answered, inFlight);
    g_object_unref(proxy);
  }

  static void answered(GObject* proxy, GAsyncResult* result, gpointer data) {
    // Takes back ownership of the InFlight allocated in sendNow, so it is freed on every path out.
    std::unique_ptr<InFlight> inFlight(static_cast<InFlight*>(data));
    GError* error = nullptr;
    Page page;
    char* didl = nullptr;
    char* returned = nullptr;
    char* total = nullptr;
    // Both the call and the reading of its arguments must succeed; after that, page.ok depends
    // only on the DIDL-Lite parse, and a missing Result is parsed as an empty string.
    if (gupnp_service_proxy_call_action_finish(GUPNP_SERVICE_PROXY(proxy), result, &error) &&
        gupnp_service_proxy_action_get_result(inFlight->action, &error, "Result", G_TYPE_STRING, &didl,
                                              "NumberReturned", G_TYPE_STRING, &returned, "TotalMatches", G_TYPE_STRING,
                                              &total, nullptr)) {
      page.ok = DidlLite::parse(didl ? didl : "", false, page.objects);
      page.returned = numberOf(returned);
      page.total = numberOf(total);
    } else if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
      kLog.info("Browse of %s failed: %s", inFlight->request->ObjectID_.c_str(), error ? error->message : "no answer");
    }
    g_clear_error(&error);
    g_free(didl);
    g_free(returned);
    g_free(total);
    gupnp_service_proxy_action_unref(inFlight->action);
    inFlight->request->handBack(std::move(page));
  }

  // On the main thread the page is delivered only when the owner cell still locks, has not been
  // nulled by the destructor, and still holds this exact request. An answer from a replaced or
  // stopped request is therefore dropped.
  void handBack(Page page) {
    auto shared = std::make_shared<Page>(std::move(page));
    base::RunLoop::performOnMainThread(
        [owner = owner_, request = shared_from_this(), shared] {
          auto browse = owner.lock();
          if (browse && *browse && (*browse)->request_ == request) (*browse)->pageArrived(std::move(*shared));
        },
        false);
  }

  std::shared_ptr<const Device> server_;
  std::string ObjectID_;
  std::string SortCriteria_;
  long long start_;
  std::weak_ptr<ContainerBrowse*> owner_;
  GCancellable* cancellable_ = g_cancellable_new();
};

// The deadline counts from construction. requestPage can call end at once (null server gives
// Failed, no time left gives TimedOut), so onEnd may run before the constructor returns.
ContainerBrowse::ContainerBrowse(std::shared_ptr<const Device> server, std::string ObjectID, std::string SortCriteria,
                                 Callbacks callbacks, Limits limits)
    : server_(std::move(server)),
      ObjectID_(std::move(ObjectID)),
      SortCriteria_(std::move(SortCriteria)),
      callbacks_(std::move(callbacks)),
      limits_(limits),
      deadline_(Clock::now() + limits.deadline),
      self_(std::make_shared<ContainerBrowse*>(this)) {
  requestPage();
}

// Nulling the cell first makes any queued hand-back see null, and stopWaiting then cancels the
// request and timer without calling onEnd.
ContainerBrowse::~ContainerBrowse() {
  *self_ = nullptr;
  stopWaiting();
}

void ContainerBrowse::stopWaiting() {
  if (request_) request_->cancel();
  request_.reset();
  if (watchdog_) watchdog_->invalidate();
  watchdog_.reset();
}

// The page's wait is cut to what is left of the deadline: with 30000 ms overall, 25000 ms used and
// a 10000 ms page timeout, the wait is 5000 ms.
void ContainerBrowse::requestPage() {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
  const auto wait = std::min(limits_.pageTimeout, left);
  if (wait <= std::chrono::milliseconds(0)) {
    end(Outcome::TimedOut);
    return;
  }
  if (!server_) {
    end(Outcome::Failed);
    return;
  }
  // Replacing request_ makes the hand-back check reject any answer still coming from the previous
  // request.
  request_ = std::make_shared<Request>(server_, ObjectID_, SortCriteria_, start_, self_);
  request_->send();
  if (watchdog_) watchdog_->invalidate();
  // The timer captures this; both end and the destructor invalidate it through stopWaiting.
  watchdog_ = base::RunLoop::main()->scheduleTimer(wait, false, [this](base::Timer&) {
    kLog.info("Browse of %s: no answer in time", ObjectID_.c_str());
    end(Outcome::TimedOut);
  });
}

void ContainerBrowse::pageArrived(Page page) {
  if (finished_) return;
  request_.reset();
  ++pages_;
  if (!page.ok) {
    // Whatever came before stays: a listing cut short is still a listing.
    end(pages_ == 1 ? Outcome::Failed : Outcome::Complete);
    return;
  }
  long long returned = page.returned;
  // With NumberReturned unreadable, the parsed object count stands in for it.
  if (returned < 0) returned = static_cast<long long>(page.objects.size());
  // Keeps the total at the cap: with 49990 already received and 30 arriving, the page is cut to 10
  // and received_ becomes 50000.
  if (received_ + page.objects.size() > kMaxChildren) page.objects.resize(kMaxChildren - received_);
  received_ += page.objects.size();
  if (!page.objects.empty() && callbacks_.onPage) callbacks_.onPage(std::move(page.objects));
  if (finished_) return;
  // StartingIndex advances by the server's count, not the cut one.
  start_ += returned;
  // A server that caps its answers tells the whole count in TotalMatches.
  if (returned <= 0 || page.total <= 0 || start_ >= page.total || pages_ >= kMaxPages || received_ >= kMaxChildren) {
    end(Outcome::Complete);
    return;
  }
  requestPage();
}

// Runs at most once; the request and timer are stopped before onEnd, so nothing is still pending
// when onEnd runs.
void ContainerBrowse::end(Outcome outcome) {
  if (finished_) return;
  finished_ = true;
  stopWaiting();
  if (callbacks_.onEnd) callbacks_.onEnd(outcome);
}

}  // namespace upnp
