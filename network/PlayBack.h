#pragma once

#include <memory>
#include <vector>

#include "platform/upnp/Device.h"
#include "platform/upnp/MediaObject.h"

// The chosen media server and media renderer and a playlist position, one
// for the process. Main thread only.
class PlayBack {
 public:
  static PlayBack& GetInstance();

  const std::shared_ptr<const upnp::Device>& server() const { return server_; }
  void setServer(std::shared_ptr<const upnp::Device> server) { server_ = std::move(server); }
  const std::shared_ptr<const upnp::Device>& renderer() const { return renderer_; }
  void setRenderer(std::shared_ptr<const upnp::Device> renderer) { renderer_ = std::move(renderer); }
  const std::vector<std::shared_ptr<upnp::MediaObject>>& playlist() const { return playlist_; }
  int pos() const { return pos_; }

  void Play_position(std::vector<std::shared_ptr<upnp::MediaObject>> playlist, int position);
  // Steps to item n (0 past the end); answers the item there, or null for
  // none or a container.
  std::shared_ptr<upnp::MediaObject> Play(int n);

 private:
  PlayBack() = default;

  std::shared_ptr<const upnp::Device> renderer_;
  std::shared_ptr<const upnp::Device> server_;
  std::vector<std::shared_ptr<upnp::MediaObject>> playlist_;
  int pos_ = 0;
};
