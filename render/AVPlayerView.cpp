/*
 * Plays one address at a time through the system player and paints its latest frame into the view,
 * with cairo or with GL. initAndPlay drops any previous player, makes a new one and waits, through
 * the status observer, for ReadyToPlay. statusChanged then attaches a frame observer, starts play
 * unless told to wait, and begins reporting the item's end. A failed status is reported once per
 * player, posted to the main loop. Frame reports are merged through the shared redrawPosted_ flag
 * into at most one pending redraw, and draws do nothing until the player is attached.
 */
#include "render/AVPlayerView.h"

#include <cairo.h>

#include "platform/avplayer/ImageGenerator.h"
#include "platform/avplayer/Player.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/Color.h"
#include "platform/ui/Image.h"
#include "render/PictureDrawing.h"

AVPlayerView::AVPlayerView(const ui::Rect& frame) : ui::View(frame) { setBackgroundColor(ui::Color::clearColor()); }

AVPlayerView::~AVPlayerView() { dropPlayer(); }

// The observers capture this raw, and mPlayer() hands the player out, so they are cleared before
// the reference is let go. The flags are reset so that the next player is attached and its failure
// reported anew.
void AVPlayerView::dropPlayer() {
  if (mPlayer_) {
    // The old player's reports end with it.
    mPlayer_->setStatusObserver(nullptr);
    mPlayer_->setEndObserver(nullptr);
    mPlayer_->setFrameObserver(nullptr);
  }
  mPlayer_.reset();
  attached_ = false;
  observingEnd_ = false;
  failureReported_ = false;
}

void AVPlayerView::initAndPlay() {
  dropPlayer();
  mPlayer_ = avplayer::Player::create(url_);
  mPlayer_->setStatusObserver([this](avplayer::Player::Status) { statusChanged(); });
  // A status that came before the observer (a refused address) is seen now.
  if (mPlayer_->status() != avplayer::Player::Status::Unknown) statusChanged();
}

void AVPlayerView::statusChanged() {
  // A failure is checked before the ready test below. The attached_ guard makes the attach happen
  // once per player, even when ReadyToPlay is reported again.
  if (mPlayer_ && mPlayer_->status() == avplayer::Player::Status::Failed) reportFailure();
  if (!mPlayer_ || mPlayer_->status() != avplayer::Player::Status::ReadyToPlay || attached_) return;
  attached_ = true;
  std::weak_ptr<ui::View> self = weak_from_this();
  // The frame observer holds its own reference to the flag and only a weak one to the view, so a
  // frame reported after the view is gone posts nothing that touches it.
  auto posted = redrawPosted_;
  mPlayer_->setFrameObserver([self, posted]() {
    base::RunLoop* loop = base::RunLoop::main();
    // exchange answers the previous value: the first frame posts, and later ones return until the
    // posted task clears the flag. Three frames before the loop runs give one setNeedsDisplay.
    if (!loop || posted->exchange(true)) return;
    loop->post([self, posted]() {
      // The flag is cleared before the redraw, so a frame arriving meanwhile posts again rather
      // than being lost.
      posted->store(false);
      if (auto view = self.lock()) view->setNeedsDisplay();
    });
  });
  if (playsWhenReady_) mPlayer_->play();
  observingEnd_ = true;
  mPlayer_->setEndObserver([this]() { playerItemDidReachEnd(); });
  setNeedsDisplay();
}

void AVPlayerView::reportFailure() {
  if (failureReported_) return;
  failureReported_ = true;
  // Told from the loop: the screen may still be starting this player, and
  // a player replaced by then is not the screen's any more.
  base::RunLoop* loop = base::RunLoop::main();
  if (loop == nullptr) return;
  std::weak_ptr<ui::View> self = weak_from_this();
  // Held weakly and compared with the view's player when the task runs. A player replaced by
  // resetAndPlay in between is not reported.
  std::weak_ptr<avplayer::Player> failed = mPlayer_;
  loop->post([self, failed] {
    auto view = std::static_pointer_cast<AVPlayerView>(self.lock());
    const auto player = failed.lock();
    if (view && player && view->mPlayer_ == player && view->del_ != nullptr) view->del_->AvPlayerPlaybackDidFail();
  });
}

void AVPlayerView::resetAndPlay(const std::string& url) {
  url_ = url;
  initAndPlay();
}

void AVPlayerView::stopPlay() {
  if (mPlayer_) {
    mPlayer_->setRate(0.0f);
    mPlayer_->setEndObserver(nullptr);
  }
  observingEnd_ = false;
}

void AVPlayerView::pauseAvplayer() {
  saved_rate_ = mPlayer_ ? mPlayer_->rate() : 0.0f;
  if (mPlayer_) mPlayer_->pause();
}

void AVPlayerView::continueAvPlay() {
  if (!mPlayer_) return;
  mPlayer_->play();
  // Applied after play(), so the saved speed, for example 1.5, replaces whatever rate play() sets.
  mPlayer_->setRate(saved_rate_);
}

void AVPlayerView::seekTo(double seconds) {
  if (mPlayer_) mPlayer_->seekTo(seconds);
}

bool AVPlayerView::isReady() const { return mPlayer_ && mPlayer_->status() == avplayer::Player::Status::ReadyToPlay; }

bool AVPlayerView::isPlaying() const { return mPlayer_ && mPlayer_->rate() != 0.0f; }

void AVPlayerView::setPlaybackRate(float rate) {
  if (mPlayer_) mPlayer_->setRate(rate);
}

void AVPlayerView::setFillMode(int mode) {
  if (mode == 1)
    setVideoGravity(avplayer::VideoGravity::ResizeAspect);
  else if (mode == 2)
    setVideoGravity(avplayer::VideoGravity::ResizeAspectFill);
}

void AVPlayerView::setVideoGravity(avplayer::VideoGravity gravity) {
  gravity_ = gravity;
  setBounds(bounds());  // lays the picture out again
  setNeedsDisplay();
}

float AVPlayerView::getCurrentPlaybackTimeInSeconds() const {
  return mPlayer_ ? static_cast<float>(mPlayer_->currentTime()) : 0.0f;
}

float AVPlayerView::mediaItemDurationInSeconds() const {
  return mPlayer_ ? static_cast<float>(mPlayer_->duration()) : 0.0f;
}

void AVPlayerView::disable_videotrack() {
  if (mPlayer_) mPlayer_->setVideoEnabled(false);
}

void AVPlayerView::enable_videotrack() {
  if (mPlayer_) mPlayer_->setVideoEnabled(true);
}

std::shared_ptr<ui::Image> AVPlayerView::getScreenshot() {
  if (!mPlayer_) return nullptr;
  const ui::Rect f = frame();
  auto picture =
      avplayer::ImageGenerator::copyImageAtTime(url_, mPlayer_->currentTime(), int(f.width()), int(f.height()));
  if (!picture || picture->width <= 0 || picture->height <= 0) return nullptr;
  return ui::Image::imageWithRGBA(picture->width, picture->height, picture->rgba.data(), picture->stride);
}

void AVPlayerView::playerItemDidReachEnd() {
  if (observingEnd_ && del_) del_->AvPlayerPlaybackDidFinish();
}

ui::Rect AVPlayerView::videoRectFor(int width, int height) const {
  const ui::Rect b = bounds();
  const avplayer::Rect r = avplayer::videoRect(gravity_, width, height, {b.x(), b.y(), b.width(), b.height()});
  return ui::Rect(r.x, r.y, r.width, r.height);
}

void AVPlayerView::drawExternalContent(cairo_t* cr, const ui::Rect& bounds) {
  if (!attached_ || !mPlayer_) return;
  auto picture = mPlayer_->latestFrame();
  // Width or height zero or less means no usable frame yet, so nothing is painted.
  if (!picture || picture->width <= 0 || picture->height <= 0) return;
  const ui::Rect dest = videoRectFor(picture->width, picture->height);
  // The clip keeps a ResizeAspectFill picture, whose dest rectangle is larger than the view,
  // inside the view's bounds.
  cairo_save(cr);
  cairo_rectangle(cr, bounds.x(), bounds.y(), bounds.width(), bounds.height());
  cairo_clip(cr);
  picture_drawing::paintRgba(cr, picture->rgba.data(), picture->width, picture->height, picture->stride, dest);
  cairo_restore(cr);
}

void AVPlayerView::drawExternalContentGL(const ui::Rect& pixels, ui::Size framebuffer) {
  if (!attached_ || !mPlayer_) return;
  auto picture = mPlayer_->latestFrame();
  if (!picture || picture->width <= 0 || picture->height <= 0) return;
  // The picture's place in points, scaled into the view's pixel rectangle.
  const ui::Rect b = bounds();
  // Guards the divisions below against a view with no size.
  if (b.width() <= 0 || b.height() <= 0) return;
  const ui::Rect r = videoRectFor(picture->width, picture->height);
  // Points to pixels. With bounds of 320x180 points and pixels of 640x360, sx = sy = 2, so a
  // picture rect at x 10 points lands 20 pixels right of pixels.x().
  const double sx = pixels.width() / b.width(), sy = pixels.height() / b.height();
  const ui::Rect dest(pixels.x() + (r.x() - b.x()) * sx, pixels.y() + (r.y() - b.y()) * sy, r.width() * sx,
                      r.height() * sy);
  picture_drawing::drawRgbaGL(picture->rgba.data(), picture->width, picture->height, picture->stride, dest,
                              framebuffer.height, &pixels);
}
