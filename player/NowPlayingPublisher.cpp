#include "player/NowPlayingPublisher.h"

#include "engine/TAVDecoderShared.h"
#include "media/MediaItem.h"
#include "platform/base/AppPaths.h"
#include "platform/mediactl/NowPlayingInfoCenter.h"
#include "platform/ui/Image.h"
#include "player/VideoDisplayViewController.h"

mediactl::NowPlayingInfo NowPlayingPublisher::infoFor(const MediaItem& item, int tickCount, float rate) {
  mediactl::NowPlayingInfo info;
  info.title = item.itemName().value_or("");
  const bool stream = item.spItem() == kItemStream;
  info.durationSeconds = stream ? kStreamDurationSeconds : item.totalTime();
  info.elapsedSeconds = stream ? tickCount : item.currentTime();
  info.playbackRate = rate;
  return info;
}

std::shared_ptr<ui::Image> NowPlayingPublisher::currentPicture(VideoDisplayViewController& screen) {
  const TAVDecoderShared* shared = screen.ishared();
  if (shared == nullptr) return nullptr;
  if (shared->isusing_sysplay) return screen.avplayer() ? screen.avplayer()->getScreenshot() : nullptr;
  // The view's own copy of the picture it shows, taken under its lock (the
  // decoder's frame slots belong to the engine's threads); none before the
  // first picture, and no read-back of the view.
  if (shared->need_sw_video && screen.eview()) return screen.eview()->createSourceImageFromRawData();
  return nullptr;
}

std::optional<std::string> NowPlayingPublisher::writeArtwork(const std::shared_ptr<ui::Image>& picture,
                                                             const std::string& name) {
  const std::string& caches = base::AppPaths::current().caches;
  if (!picture || caches.empty()) return std::nullopt;
  const std::string path = caches + "/" + name;
  if (!picture->writePNG(path)) return std::nullopt;
  return path;
}

void NowPlayingPublisher::publish(VideoDisplayViewController& screen) {
  const auto& item = screen.currentItem();
  if (!item) return;
  // A paused play moves on at no speed, so the controls' position holds.
  const TAVDecoderShared* shared = screen.ishared();
  const bool paused = shared != nullptr && !shared->isusing_sysplay && shared->iPlaying == 2;
  mediactl::NowPlayingInfo info = infoFor(*item, screen.tickCount(), paused ? 0.0f : screen.playSpeed());
  // The system player's picture is taken by opening the address a second
  // time: for a stream that is another network connection, which the
  // controls' artwork is not worth.
  const bool systemPlayerStream = shared != nullptr && shared->isusing_sysplay && item->spItem() == kItemStream;
  if (!systemPlayerStream) info.artworkPath = writeArtwork(currentPicture(screen), "nowplaying.png");
  mediactl::NowPlayingInfoCenter::defaultCenter().setNowPlayingInfo(info);
}

void NowPlayingPublisher::playStateChanged(VideoDisplayViewController& screen, bool playing) {
  auto& center = mediactl::NowPlayingInfoCenter::defaultCenter();
  const auto published = center.nowPlayingInfo();
  const auto& item = screen.currentItem();
  if (!published || !item) return;
  mediactl::NowPlayingInfo info = infoFor(*item, screen.tickCount(), playing ? screen.playSpeed() : 0.0f);
  info.artworkPath = published->artworkPath;
  center.setNowPlayingInfo(info);
}

void NowPlayingPublisher::clear() { mediactl::NowPlayingInfoCenter::defaultCenter().setNowPlayingInfo(std::nullopt); }
