/*
 * Starts a stream item in either the system player or the software engine, and moves the video
 * back from an external screen when needed. StartPlayStreamVideo clears the last play's state,
 * builds the item from the record and styles the screen with styleStreamScreen. It then calls
 * startStreamPlayer, which sets the shared decoder flags, opens the chosen player and starts the
 * ticks, now-playing info and TV-out. The flags written into ishared_ (isusing_sysplay, need_sw_*)
 * are read later by the favourite and share buttons to tell which player is running. takeVideoBack
 * runs at each start, before activateTVOut may send the video out again.
 */
#include "player/VideoDisplayViewController.h"

#include <algorithm>

#include "app/AppConfig.h"
#include "app/AppHub.h"
#include "app/DataHelper.h"
#include "engine/AvDecoderLib.h"
#include "engine/TAVDecoderShared.h"
#include "media/MediaItem.h"
#include "media/ResourceObject.h"
#include "platform/base/Logger.h"
#include "platform/base/UrlText.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Slider.h"
#include "player/ControlView.h"
#include "player/NowPlayingPublisher.h"
#include "player/PlayRequests.h"
#include "player/PlayerSharing.h"
#include "player/StreamPlay.h"
#include "player/VideoDisplayViewController_Helpers.h"

using namespace video_display;

// Hands the whole controller to the publisher; startStreamPlayer calls this once playback ticks
// have started.
void VideoDisplayViewController::SetBackgroundControlInfo() { NowPlayingPublisher::publish(*this); }

// Does nothing when there is no engine view; continueRefreshScreen is its counterpart.
void VideoDisplayViewController::donotrefreshscreen() {
  if (eview_) eview_->setShouldRefresh(false);
}

// Turns refreshing back on and draws once straight away, so the screen shows the current frame.
void VideoDisplayViewController::continueRefreshScreen() {
  if (!eview_) return;
  eview_->setShouldRefresh(true);
  eview_->refreshScreen();
}

// These act only on the system player; with no avplayer_ they do nothing.
void VideoDisplayViewController::disable_avplayer_video() {
  if (avplayer_) avplayer_->disable_videotrack();
}

void VideoDisplayViewController::enable_avplayer_video() {
  if (avplayer_) avplayer_->enable_videotrack();
}

// ------------------------------------------------------------------ streams

void VideoDisplayViewController::StartPlayStreamVideo(std::shared_ptr<ResourceObject> record) {
  if (!record) return;
  // view() loads the view on first use, because the steps below work on its subviews.
  if (!isViewLoaded()) view();
  // Without a decoder or shared state nothing can play, so it returns before anything on screen
  // changes.
  if (curDecoder_ == nullptr || ishared_ == nullptr) return;
  // A pending timer from an earlier start is stopped so it cannot fire during this one.
  stopTimer(startTimer_);
  endReported_ = false;
  isReInit_ = false;
  takeVideoBack();
  if (eview_) eview_->Opengl_Clear_Screen();
  // The track and subtitle lists from the last play are emptied; a stream fills no chooser here.
  trackArray->clear();
  subtitleArray->clear();
  showtranscode_ = 0;
  setPlaySpeed(1.0f);
  styleStreamScreen(record->rscType());

  // The marker is read from the record before the item is built from it.
  const bool systemPlayer = record->takeSystemPlayerMarker();
  setMediaItem(StreamPlay::itemFor(*record));
  MediaItem& item = *mediaItem_;
  const std::string name = item.itemName().value_or("");
  setText(nameLabel, name);
  // For video the name shows briefly in the auto-hiding info label; for audio only, the name label
  // and the radio picture stay on screen.
  if (item.videoValid()) {
    setHidden(nameLabel, true);
    setHidden(audioImage, true);
    setInfoLabelText_autoHide(name, true);
  } else {
    setHidden(nameLabel, false);
    setHidden(audioImage, false);
    if (auto image = std::dynamic_pointer_cast<ui::ImageView>(audioImage)) image->setImage(picture("radio.png"));
  }
  setLoadingShown(true);
  leftMute_ = rightMute_ = false;
  if (eview_) eview_->setControllerDel(this);
  if (controlView) controlView->setControllerDel(this);
  // With the screen lock setting on, either portrait orientation is turned to landscape right; a
  // landscape orientation is left as it is.
  if (DataHelper::useScreenLock()) {
    auto& app = ui::Application::sharedApplication();
    const auto o = app.statusBarOrientation();
    if (o == ui::InterfaceOrientation::Portrait || o == ui::InterfaceOrientation::PortraitUpsideDown)
      app.setStatusBarOrientation(ui::InterfaceOrientation::LandscapeRight);
  }
  // The player starts last, once the screen and delegates are set.
  startStreamPlayer(systemPlayer);
}

// The screen as a stream starts: panels away, only kind 4 may seek, the
// device stays lit for the video kinds.
void VideoDisplayViewController::styleStreamScreen(int rscType) {
  // All six panels become fully transparent, and four of them are also hidden.
  for (const auto& v : {topView, HUDView, toolView, leftPane, channelView, bView}) setAlpha(v, 0.0);
  for (const auto& v : {leftPane, channelView, bView, toolView}) setHidden(v, true);
  if (bSlider) bSlider->setValue(static_cast<float>(ui::Screen::mainScreen().brightness()));
  styleButtons();
  setButtonPicture(rightChannel, "right.png");
  setButtonPicture(leftChannel, "left.png");
  // Only x moves, to line channelView up with HUDView; y and size are kept.
  if (channelView && HUDView) {
    const ui::Rect f = channelView->frame();
    channelView->setFrame(ui::Rect(HUDView->frame().x(), f.y(), f.width(), f.height()));
  }
  showControl_ = false;
  setIdleTimerDisabled(ResourceObject::showsVideo(rscType));
  // Only kSeekableVideo enables the position slider; every other kind plays without seeking.
  if (positionSlider) positionSlider->setEnabled(rscType == ResourceObject::kSeekableVideo);
  if (topView) {
    const ui::Rect f = topView->frame();
    topView->setFrame(ui::Rect(f.x(), 20, f.width(), f.height()));
  }
  ui::Application::sharedApplication().setStatusBarHidden(true);
  setText(playedTimeLabel, "");
  setText(remainingTimeLabel, "");
  lockScreen_ = false;
  if (eview_) eview_->setIsFull(0);
  updateStatusIcon();
  showPlayPicture(true);
}

// What a stream's start hid or disabled, back for a file.
void VideoDisplayViewController::restoreFileScreen() {
  for (const auto& v : {toolView, leftPane}) setHidden(v, false);
  if (positionSlider) positionSlider->setEnabled(true);
  setText(nameLabel, "");
  setHidden(nameLabel, false);
  if (auto image = std::dynamic_pointer_cast<ui::ImageView>(audioImage)) image->setImage(picture("audioonly.png"));
}

// Writes the player choice into the shared state, then opens either the system player or the
// engine. Both paths end in the same ticks, now-playing info and TV-out.
void VideoDisplayViewController::startStreamPlayer(bool systemPlayer) {
  MediaItem& item = *mediaItem_;
  const std::string address = item.mediaPath().value_or("");
  static const base::Logger log("player/stream");
  // The address is logged with its credentials taken out.
  log.info("stream %s by the %s", base::url::withoutCredentials(address).c_str(),
           systemPlayer ? "system player" : "engine");
  TAVDecoderShared& sh = *ishared_;
  if (systemPlayer) {
    // The system player's address policy decides what it opens.
    sh.isusing_sysplay = 1;
    // The software paths are switched off, so the engine decodes nothing alongside the system
    // player.
    sh.need_sw_video = sh.need_sw_audio = sh.need_sw_subtitle = 0;
    StartDefaultPlayer_starttime(systemPlayerUrlFor(address), -1);
    setHidden(eview_, true);
  } else {
    sh.isusing_sysplay = 0;
    std::string why;
    // When the engine refuses, the flags are cleared and the play ends as unplayable, returning
    // before ticks or TV-out start.
    if (!StreamPlay::engineAccepts(address, &why)) {
      log.info("stream refused: %s", why.c_str());
      sh.need_sw_video = sh.need_sw_audio = sh.need_sw_subtitle = 0;
      finishUnplayable("TxtStreamUnavailable");
      return;
    }
    sh.need_sw_video = sh.need_sw_audio = sh.need_sw_subtitle = 1;
    curDecoder_->setVideoParent(this);
    noteScreenRefresh();
    // The request also carries the controller's play clock.
    PlayRequest request = PlayRequests::playRequestFor(item);
    request.playClock = playClock_;
    curDecoder_->codec_init(this, std::move(request));
    curVolume_ = systemVolume();
    // The engine volume is never below 1.0: a system volume of 0.3 still sets 1.0.
    curDecoder_->setVolume(std::max(curVolume_, 1.0f));
    setHidden(eview_, false);
  }
  startPlaybackTicks();
  SetBackgroundControlInfo();
  activateTVOut(systemPlayer);
}

// Needs an item, a hub and its media factory. saveFavourite reports whether the item was already
// saved, and the label says so.
void VideoDisplayViewController::btnFavClick() {
  AppHub* hub = AppConfig::getCurrentInstance();
  if (!mediaItem_ || hub == nullptr || !hub->mediaFactory()) return;
  const bool systemPlayer = ishared_ != nullptr && ishared_->isusing_sysplay;
  const bool already = StreamPlay::saveFavourite(*hub->mediaFactory(), *mediaItem_, systemPlayer);
  setInfoLabelText_autoHide(L(already ? "TxtSavedAlready" : "TxtSaveSuccess"), true);
}

// Pauses whichever player is running, only if it is playing, before the share sheet opens with the
// current picture.
void VideoDisplayViewController::btnShareClick(ui::Control*) {
  if (!mediaItem_) return;
  if (ishared_ != nullptr && ishared_->isusing_sysplay) {
    if (avplayer_ && avplayer_->isPlaying()) togglePlayOrPause();
  } else if (ishared_ != nullptr && ishared_->need_sw_video && ishared_->iPlaying == 1) {
    togglePlayOrPause();
  }
  PlayerSharing::share(view().get(), *mediaItem_, NowPlayingPublisher::currentPicture(*this));
}

void VideoDisplayViewController::activateScreen() {
  AppHub* hub = AppConfig::getCurrentInstance();
  // Acts only while the video is out on an external screen: the idle timer and status bar come
  // back before the video returns.
  if (!isTVOutting_ || hub == nullptr) return;
  setIdleTimerDisabled(false);
  ui::Application::sharedApplication().setStatusBarHidden(false);
  takeVideoBack();
}

// At the end of a play and at each start: the start's TV-out puts the
// video on the external screen again while one is there; left in the
// window of a screen that has gone meanwhile, it would be seen nowhere.
void VideoDisplayViewController::takeVideoBack() {
  AppHub* hub = AppConfig::getCurrentInstance();
  // When there is no TV-out or no hub, the flag is simply cleared.
  if (!isTVOutting_ || hub == nullptr) {
    isTVOutting_ = false;
    return;
  }
  if (ishared_ != nullptr && ishared_->isusing_sysplay && avplayer_) {
    hub->activateDeviceScreen(avplayer_);
  } else if (eview_) {
    // Also after a system-player play, whose view is gone by now: the
    // external window is put away and the video view is where it was.
    hub->activateDeviceScreen(eview_);
    // The view goes back into dview, or else the root view, and is sent behind all other subviews
    // so the controls stay above it.
    const std::shared_ptr<ui::View> container = dview ? dview : view();
    container->addSubview(eview_);
    container->sendSubviewToBack(eview_.get());
  }
  isTVOutting_ = false;
}
