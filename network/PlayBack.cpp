/*
 * Holds the process-wide playback state: the chosen server and renderer, the playlist and the
 * current position, all guarded by one mutex. Choosing a renderer moves this object's observer
 * registration to that renderer's AV transport events, and a STOPPED transport state from it
 * advances the position by one.
 */
#include "network/PlayBack.h"

#include <utility>

#include "platform/base/Logger.h"
#include "platform/upnp/ControlPoint.h"

namespace {
constexpr base::Logger kLog("network/playback");
}

PlayBack& PlayBack::GetInstance() {
  // A function-local static, made on first use and shared by every caller.
  static PlayBack instance;
  return instance;
}

std::shared_ptr<const upnp::Device> PlayBack::server() const {
  std::lock_guard lock(mutex_);
  return server_;
}

void PlayBack::setServer(std::shared_ptr<const upnp::Device> server) {
  std::lock_guard lock(mutex_);
  server_ = std::move(server);
}

std::shared_ptr<const upnp::Device> PlayBack::renderer() const {
  std::lock_guard lock(mutex_);
  return renderer_;
}

std::vector<std::shared_ptr<upnp::MediaObject>> PlayBack::playlist() const {
  std::lock_guard lock(mutex_);
  return playlist_;
}

int PlayBack::pos() const {
  std::lock_guard lock(mutex_);
  return pos_;
}

void PlayBack::setRenderer(std::shared_ptr<const upnp::Device> renderer) {
  std::shared_ptr<const upnp::Device> old;
  {
    std::lock_guard lock(mutex_);
    // Only the swap happens under the lock; the observer changes below run after it is released.
    old = std::exchange(renderer_, renderer);
  }
  if (old) {
    const upnp::Service* transport = old->service(upnp::kAVTransportType);
    if (transport && transport->events->isObserver(this)) {
      transport->events->removeObserver(this);
      // The old renderer's subscription is dropped only when it differs from the new one and no
      // other observer is left on its events.
      if (old != renderer && transport->events->observerCount() == 0)
        upnp::ControlPoint::shared().unsubscribe(*transport);
    }
  }
  if (renderer) observe(*renderer);
}

void PlayBack::observe(const upnp::Device& renderer) {
  // Registration is skipped when already present, so repeated calls add at most one observer.
  const upnp::Service* transport = upnp::ControlPoint::shared().service(renderer, upnp::kAVTransportType);
  if (transport && !transport->events->isObserver(this)) transport->events->addObserver(this);
}

void PlayBack::Play_position(std::vector<std::shared_ptr<upnp::MediaObject>> playlist, int position) {
  std::shared_ptr<const upnp::Device> renderer;
  {
    std::lock_guard lock(mutex_);
    playlist_ = std::move(playlist);
    renderer = renderer_;
  }
  if (renderer) observe(*renderer);
  Play(position);
}

std::shared_ptr<upnp::MediaObject> PlayBack::Play(int n) {
  std::lock_guard lock(mutex_);
  return playLocked(n);
}

std::shared_ptr<upnp::MediaObject> PlayBack::playLocked(int n) {
  // Any out-of-range n, including one past the end, restarts at 0: with three entries, n of 3 sets
  // pos_ to 0.
  if (n < 0 || static_cast<size_t>(n) >= playlist_.size()) n = 0;
  pos_ = n;
  if (playlist_.empty()) return nullptr;
  const auto& object = playlist_[static_cast<size_t>(n)];
  // A null entry or a container gives null, though pos_ still moves to it.
  return object && !object->isContainer ? object : nullptr;
}

void PlayBack::serviceEvent(const upnp::Service& service, const std::map<std::string, std::string>& changed) {
  std::lock_guard lock(mutex_);
  const upnp::Service* transport = renderer_ ? renderer_->service(upnp::kAVTransportType) : nullptr;
  // Events are matched by their events object, so those of another service or of an earlier
  // renderer are ignored.
  if (!transport || transport->events != service.events) return;
  const auto state = changed.find("TransportState");
  if (state == changed.end() || state->second != "STOPPED") return;
  kLog.info("Event: 'STOPPED', Play next track of playlist.");
  // After the last entry this wraps to the first, through playLocked's range check.
  playLocked(pos_ + 1);
}
