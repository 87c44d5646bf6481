#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "platform/upnp/Device.h"
#include "platform/upnp/MediaObject.h"
#include "platform/upnp/ServiceObserver.h"

// The chosen media server and media renderer and a playlist position, one
// for the process. It follows the renderer's transport events: a stopped
// renderer steps to the next item.
class PlayBack : public upnp::ServiceObserver {
 public:
  static PlayBack& GetInstance();

  std::shared_ptr<const upnp::Device> server() const;
  void setServer(std::shared_ptr<const upnp::Device> server);
  std::shared_ptr<const upnp::Device> renderer() const;
  // Moves the event registration from the old renderer's AVTransport
  // service to the new one's, registering once however often it is chosen.
  // Main thread.
  void setRenderer(std::shared_ptr<const upnp::Device> renderer);
  std::vector<std::shared_ptr<upnp::MediaObject>> playlist() const;
  int pos() const;

  void Play_position(std::vector<std::shared_ptr<upnp::MediaObject>> playlist, int position);
  // Steps to item n (0 past the end); answers the item there, or null for
  // none or a container.
  std::shared_ptr<upnp::MediaObject> Play(int n);

  // The control point's thread, with the service's lock held.
  void serviceEvent(const upnp::Service& service, const std::map<std::string, std::string>& changed) override;

 private:
  PlayBack() = default;
  void observe(const upnp::Device& renderer);
  std::shared_ptr<upnp::MediaObject> playLocked(int n);

  // Written on the main thread, read on the control point's event thread.
  // Never held while a service's lock is taken (the event thread takes
  // them the other way round).
  mutable std::mutex mutex_;
  std::shared_ptr<const upnp::Device> renderer_;
  std::shared_ptr<const upnp::Device> server_;
  std::vector<std::shared_ptr<upnp::MediaObject>> playlist_;
  int pos_ = 0;
};
