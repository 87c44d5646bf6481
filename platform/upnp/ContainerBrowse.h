#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/upnp/Device.h"
#include "platform/upnp/MediaObject.h"

namespace base {
class Timer;
}

namespace upnp {

// Lists a container's children without ever blocking the main loop: Browse
// pages go out one after another as actions of the server's
// ContentDirectory, from the control point's thread (which also reads each
// answer's DIDL-Lite), each page is handed over on the main thread as it
// arrives, and the whole listing ends by a deadline however slowly (or
// never) the server answers. Main thread only; no callback runs after the
// object is destroyed.
class ContainerBrowse {
 public:
  enum class Outcome {
    Complete,  // every child is in (or the server said no more)
    Failed,    // the first page failed: refused, a fault, not a Browse answer
    TimedOut,  // a page or the whole listing ran past its time
  };
  struct Callbacks {
    std::function<void(std::vector<std::shared_ptr<MediaObject>> page)> onPage;
    std::function<void(Outcome outcome)> onEnd;  // once, last
  };
  struct Limits {
    std::chrono::milliseconds deadline{30000};     // for the whole listing
    std::chrono::milliseconds pageTimeout{10000};  // for one page
  };

  // Sends the first page's request at once.
  ContainerBrowse(std::shared_ptr<const Device> server, std::string ObjectID, std::string SortCriteria,
                  Callbacks callbacks, Limits limits);
  ContainerBrowse(std::shared_ptr<const Device> server, std::string ObjectID, std::string SortCriteria,
                  Callbacks callbacks)
      : ContainerBrowse(std::move(server), std::move(ObjectID), std::move(SortCriteria), std::move(callbacks),
                        Limits()) {}
  ~ContainerBrowse();
  ContainerBrowse(const ContainerBrowse&) = delete;
  ContainerBrowse& operator=(const ContainerBrowse&) = delete;

  bool finished() const { return finished_; }
  size_t received() const { return received_; }

  // One page as the control point's thread read it.
  struct Page {
    bool ok = false;  // a Browse answer with a DIDL-Lite listing
    std::vector<std::shared_ptr<MediaObject>> objects;
    long long returned = -1;  // NumberReturned; -1 when unreadable
    long long total = -1;     // TotalMatches; -1 when unreadable
  };

 private:
  using Clock = std::chrono::steady_clock;
  class Request;
  void requestPage();
  void pageArrived(Page page);
  void end(Outcome outcome);
  void stopWaiting();

  std::shared_ptr<const Device> server_;
  std::string ObjectID_;
  std::string SortCriteria_;
  Callbacks callbacks_;
  Limits limits_;
  Clock::time_point deadline_;
  long long start_ = 0;  // StartingIndex of the next page
  int pages_ = 0;
  size_t received_ = 0;
  bool finished_ = false;
  // Points at this object until it is destroyed; what the control point's
  // thread hands back checks it on the main thread.
  std::shared_ptr<ContainerBrowse*> self_;
  std::shared_ptr<Request> request_;       // the page out now
  std::shared_ptr<base::Timer> watchdog_;  // the page's time, cut to what is left of the deadline
};

}  // namespace upnp
