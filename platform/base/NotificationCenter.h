#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace base {

// A named event with the object it carries (any type; "UploadingStarted"
// carries the file name as a std::string, for instance).
struct Notification {
  std::string name;
  std::any object;

  // The object as T, or nullptr when it holds something else.
  template <typename T>
  const T* objectAs() const {
    return std::any_cast<T>(&object);
  }
};

// Delivers notifications to the observers registered for their name.
// post() is synchronous: every observer has run when it returns. Observers
// always run on the main thread: a post from another thread is carried
// there and waits for delivery.
class NotificationCenter {
 public:
  using ObserverId = uint64_t;
  using Handler = std::function<void(const Notification&)>;

  static NotificationCenter& defaultCenter();

  // `owner` groups observers for removeObserver(owner); it may be null.
  // An empty name observes every notification.
  ObserverId addObserver(const void* owner, std::string name, Handler handler);
  void removeObserver(ObserverId id);
  void removeObserver(const void* owner);

  void post(std::string name, std::any object = {});
  void post(const Notification& notification);

 private:
  struct Observer {
    ObserverId id;
    const void* owner;
    std::string name;
    Handler handler;
    bool removed = false;
  };

  void deliver(const Notification& notification);

  std::mutex mutex_;
  std::vector<std::shared_ptr<Observer>> observers_;
  ObserverId nextId_ = 1;
};

}  // namespace base
