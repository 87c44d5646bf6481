#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "platform/avplayer/VideoGravity.h"
#include "platform/ui/View.h"

namespace avplayer {
class Player;
}
namespace ui {
class Image;
}
class MediaItem;

// What the system player's view tells the screen that shows it.
class AVPlayerViewDelegate {
 public:
  virtual ~AVPlayerViewDelegate() = default;
  // The current item played to its end.
  virtual void AvPlayerPlaybackDidFinish() = 0;
  // The current item cannot be played (an address refused, a file the
  // system player cannot open): told once per item, from the main loop.
  virtual void AvPlayerPlaybackDidFail() = 0;
};

// Shows a media item through the system's own player instead of the
// software engine: starts the player once the item is ready, reports the
// end of each item and an item it cannot open, and offers pause and continue that keep the speed,
// seeking, speed, zoom mode, the picture switched off in the background,
// the current time, the duration and a still image. Main thread only.
class AVPlayerView : public ui::View {
 public:
  explicit AVPlayerView(const ui::Rect& frame = {});
  ~AVPlayerView() override;

  const std::string& url() const { return url_; }
  void setUrl(const std::string& url) { url_ = url; }
  AVPlayerViewDelegate* del() const { return del_; }
  void setDel(AVPlayerViewDelegate* del) { del_ = del; }
  const std::shared_ptr<MediaItem>& mediaItem() const { return mediaItem_; }
  void setMediaItem(std::shared_ptr<MediaItem> item) { mediaItem_ = std::move(item); }
  const std::shared_ptr<avplayer::Player>& mPlayer() const { return mPlayer_; }

  // A new player for url(); it plays as soon as its item is ready, unless
  // told to wait (it then shows its first picture until setPlaybackRate).
  void initAndPlay();
  void setPlaysWhenReady(bool plays) { playsWhenReady_ = plays; }
  // The item is ready: its first picture is there and it can play.
  bool isReady() const;
  // The next clip: a new player for `url`.
  void resetAndPlay(const std::string& url);
  // Rate 0; the end of the item is no longer reported.
  void stopPlay();
  // Saves the current rate (0 when already paused), then pauses.
  void pauseAvplayer();
  // Plays again at the saved rate.
  void continueAvPlay();
  void seekTo(double seconds);
  bool isPlaying() const;
  void setPlaybackRate(float rate);
  // 1: the whole picture with bars; 2: the view filled, cropped. Other
  // values change nothing.
  void setFillMode(int mode);
  void setVideoFillMode(avplayer::VideoGravity gravity) { setVideoGravity(gravity); }
  avplayer::VideoGravity videoGravity() const { return gravity_; }
  float getCurrentPlaybackTimeInSeconds() const;
  float mediaItemDurationInSeconds() const;
  void disable_videotrack();
  void enable_videotrack();
  // The picture at the current time, at most the view's size; nullptr when
  // none could be made.
  std::shared_ptr<ui::Image> getScreenshot();
  void playerItemDidReachEnd();

  // The view's picture area for a picture of the given size.
  ui::Rect videoRectFor(int width, int height) const;
  bool hasExternalContent() const override { return true; }
  void drawExternalContent(cairo_t* cr, const ui::Rect& bounds) override;
  void drawExternalContentGL(const ui::Rect& pixels, ui::Size framebuffer) override;

 private:
  void setVideoGravity(avplayer::VideoGravity gravity);
  void dropPlayer();
  void statusChanged();
  void reportFailure();
  void postRedraw();

  float saved_rate_ = 0;
  std::shared_ptr<MediaItem> mediaItem_;
  std::shared_ptr<avplayer::Player> mPlayer_;
  std::string url_;
  AVPlayerViewDelegate* del_ = nullptr;  // not retained
  avplayer::VideoGravity gravity_ = avplayer::VideoGravity::ResizeAspect;
  bool attached_ = false;         // the player shows its pictures here
  bool observingEnd_ = false;     // the end of the item is reported
  bool failureReported_ = false;  // the current player's failure was told
  bool playsWhenReady_ = true;
  std::shared_ptr<std::atomic<bool>> redrawPosted_ = std::make_shared<std::atomic<bool>>(false);
};
