#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/Value.h"

namespace audio {

// The program's audio session: its category, whether it is active, and the
// listeners told when the output route changes (headphones pulled out, a
// device gone). Route changes are delivered on the main thread with a
// dictionary holding the reason under "OutputDeviceDidChange_Reason" and
// the old route's name under "OutputDeviceDidChange_OldRoute".
class AudioSession {
 public:
  enum class Category { Ambient, SoloAmbient, MediaPlayback, PlayAndRecord };
  // Reasons a route changes.
  enum RouteChangeReason : int64_t {
    kReasonUnknown = 0,
    kReasonNewDeviceAvailable = 1,
    kReasonOldDeviceUnavailable = 2,
    kReasonCategoryChange = 3,
    kReasonOverride = 4,
  };
  using ListenerId = uint64_t;
  using RouteChangeListener = std::function<void(const base::Value::Dictionary& info)>;
  using InterruptionListener = std::function<void(bool began)>;

  static AudioSession& shared();

  void initialize(InterruptionListener interruption);
  void setCategory(Category category);
  Category category() const;
  void setActive(bool active);
  bool isActive() const;

  ListenerId addRouteChangeListener(RouteChangeListener listener);
  void removeRouteChangeListener(ListenerId id);

  // The current output's name. There is no headset detection here, so it is
  // always the plain speaker route.
  std::string currentRoute() const { return "Speaker"; }

  // Tells every listener, on the main thread, that the route changed.
  void routeChanged(int64_t reason, const std::string& oldRoute);

 private:
  mutable std::mutex mutex_;
  Category category_ = Category::SoloAmbient;
  bool active_ = false;
  InterruptionListener interruption_;
  std::vector<std::pair<ListenerId, RouteChangeListener>> listeners_;
  ListenerId nextId_ = 1;
};

}  // namespace audio
