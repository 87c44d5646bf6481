#include "network/PlayBack.h"

PlayBack& PlayBack::GetInstance() {
  static PlayBack instance;
  return instance;
}

void PlayBack::Play_position(std::vector<std::shared_ptr<upnp::MediaObject>> playlist, int position) {
  playlist_ = std::move(playlist);
  Play(position);
}

std::shared_ptr<upnp::MediaObject> PlayBack::Play(int n) {
  if (n < 0 || static_cast<size_t>(n) >= playlist_.size()) n = 0;
  pos_ = n;
  if (playlist_.empty()) return nullptr;
  const auto& object = playlist_[static_cast<size_t>(n)];
  return object && !object->isContainer ? object : nullptr;
}
