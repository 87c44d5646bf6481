#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/upnp/MediaObject.h"

namespace base {
class Timer;
}
namespace net {
class HttpTransfer;
}

namespace upnp {

// Lists a container's children without ever blocking the main loop: Browse
// pages go out one after another on the main loop's URL session, each page
// is handed over as it arrives, and the whole listing ends by a deadline
// however slowly (or never) the server answers. Main thread only; no
// callback runs after the object is destroyed.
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
  ContainerBrowse(std::string controlURL, std::string ObjectID, std::string SortCriteria, Callbacks callbacks,
                  Limits limits);
  ContainerBrowse(std::string controlURL, std::string ObjectID, std::string SortCriteria, Callbacks callbacks)
      : ContainerBrowse(std::move(controlURL), std::move(ObjectID), std::move(SortCriteria), std::move(callbacks),
                        Limits()) {}
  ~ContainerBrowse();
  ContainerBrowse(const ContainerBrowse&) = delete;
  ContainerBrowse& operator=(const ContainerBrowse&) = delete;

  bool finished() const { return finished_; }
  size_t received() const { return received_; }

 private:
  using Clock = std::chrono::steady_clock;
  void requestPage();
  void pageArrived(const std::string& body, long status);
  void end(Outcome outcome);
  void stopWaiting();

  std::string controlURL_;
  std::string ObjectID_;
  std::string SortCriteria_;
  Callbacks callbacks_;
  Limits limits_;
  Clock::time_point deadline_;
  long long start_ = 0;  // StartingIndex of the next page
  int pages_ = 0;
  size_t received_ = 0;
  bool finished_ = false;
  std::string body_;  // the page being read
  bool tooLarge_ = false;
  std::shared_ptr<net::HttpTransfer> transfer_;
  std::shared_ptr<base::Timer> watchdog_;  // the page's time, cut to what is left of the deadline
};

}  // namespace upnp
