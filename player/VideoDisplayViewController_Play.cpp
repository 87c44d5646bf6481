/*
 * Starts, switches and ends a play on the player screen. StartPlayvideoUsingTimer sets the item
 * and resets the screen, and half a second later StartPlayVideo has chooseDecodePath pick a route:
 * the software engine (curDecoder_), the system player (avplayer_), or remuxed segments that the
 * system player shows while the engine can play the sound. That choice is carried to the other
 * methods by flags in ishared_: need_sw_video, need_sw_audio, isusing_sysplay and needtrancode.
 * Segments chain through AvPlayerPlaybackDidFinish calling StartPlayVideoTranCode. Every stop goes
 * through endPlayback, where isReInit_ keeps a restart from reporting an end.
 */
#include "player/VideoDisplayViewController.h"

#include <algorithm>
#include <chrono>

#include "app/AppConfig.h"
#include "app/AppHub.h"
#include "app/DataHelper.h"
#include "app/VideoDisplayDelegate.h"
#include "engine/AvClock.h"
#include "engine/AvDecoderLib.h"
#include "engine/TAVDecoderShared.h"
#include "engine/ThreadVideo.h"
#include "media/MediaItem.h"
#include "platform/base/FileManager.h"
#include "platform/base/Logger.h"
#include "platform/base/Path.h"
#include "platform/base/PlayClock.h"
#include "platform/base/UrlText.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Device.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Window.h"
#include "player/ControlView.h"
#include "player/NowPlayingPublisher.h"
#include "player/PlayRequests.h"
#include "player/PlaybackSteps.h"
#include "player/StHelper.h"
#include "player/SubtitleLabel.h"
#include "player/VideoDisplayViewController_Helpers.h"

using namespace video_display;

namespace {

// How often a remuxed segment's first picture looks whether the engine's
// sound has reached it, and how long it waits for that sound at most.
// The engine takes its time to open and fill its output (which may hold
// seconds of a low-rate sound); a play without sound does not hold it.
constexpr double kSoundStartPoll = 0.01;
constexpr auto kSoundStartLimit = std::chrono::seconds(10);
// The sound already past the first picture by more than this when both can
// start: the picture is moved on to where the sound is.
constexpr int64_t kSoundStartSlackMs = 20;

const ui::Color kAccent = ui::Color::colorWithRed_green_blue_alpha(0x0a / 255.0, 0x84 / 255.0, 0xff / 255.0, 1);

}  // namespace

// ------------------------------------------------------------ starting a play

void VideoDisplayViewController::StartPlayvideoUsingTimer(std::shared_ptr<MediaItem> item) {
  setMediaItem(std::move(item));
  // Calling view() loads the view, so the outlets PlayVideoInit touches exist before it runs.
  if (!isViewLoaded()) view();
  PlayVideoInit();
  // A pending start is cancelled first, so repeated calls start the play once, half a second after
  // the last call.
  stopTimer(startTimer_);
  startTimer_ = schedule(0.5, false, &VideoDisplayViewController::PlayVideoTimerCheck);
}

void VideoDisplayViewController::PlayVideoTimerCheck() {
  // The one-shot timer has fired; dropping it lets a later start schedule a new one.
  startTimer_.reset();
  StartPlayVideo();
}

// Returns the screen to its starting look for a new item: controls transparent, both channels
// unmuted, speed 1, track and subtitle lists emptied, controls unlocked, zoom and rotate pictures
// reset.
void VideoDisplayViewController::PlayVideoInit() {
  endReported_ = false;
  externalSubtitle.reset();  // a picked file belongs to the item it was picked for
  restoreFileScreen();
  setLoadingShown(true);
  setHidden(audioImage, true);
  leftMute_ = rightMute_ = false;
  showPlayPicture(true);
  if (eview_) eview_->setControllerDel(this);
  if (controlView) controlView->setControllerDel(this);
  stContent.clear();
  embeddedCues_.clear();
  trackArray->clear();
  subtitleArray->clear();
  makeTrackChoosers();
  setPlaySpeed(1.0f);
  for (const auto& v : {topView, HUDView, toolView, leftPane}) setAlpha(v, 0.0);
  for (const auto& v : {channelView, bView}) {
    setAlpha(v, 0.0);
    setHidden(v, true);
  }
  setHidden(btnHW, true);
  tickCount_ = 0;
  showControl_ = false;
  setButtonPicture(rightChannel, "right.png");
  setButtonPicture(leftChannel, "left.png");
  auto placeChannelPanel = [this](double dx) {
    if (!channelView || !HUDView) return;
    ui::Rect f = channelView->frame();
    channelView->setFrame(ui::Rect(HUDView->frame().x() + dx, f.y(), f.width(), f.height()));
  };
  placeChannelPanel(0);
  if (bSlider) bSlider->setValue(static_cast<float>(ui::Screen::mainScreen().brightness()));
  if (topView) {
    const ui::Rect f = topView->frame();
    topView->setFrame(ui::Rect(f.x(), 20, f.width(), f.height()));
  }
  auto& app = ui::Application::sharedApplication();
  app.setStatusBarHidden(true);
  lockScreen_ = false;
  setButtonPicture(btnRotate, "rotated.png");
  if (eview_) eview_->setIsFull(0);
  if (btnZoom) btnZoom->setImage(picture("fullscreen.png"));
  // Without the remember setting every play starts at zero; with it the item's saved time is kept.
  if (mediaItem_ && !DataHelper::useRemember()) mediaItem_->setCurrentTime(0);
  // Both stamps start at now; the seek-end and system-player-finish guards compare against them.
  SeekfinishTime = defaultFinishTime = now();
  AppHub* hub = AppConfig::getCurrentInstance();
  if (hub) hub->setPrevRotatation(static_cast<int>(ui::Device::currentDevice().orientation()));
  // With the screen lock setting, the channel panel is moved right (30 on a pad, 50 otherwise),
  // and a portrait status bar is turned to landscape right.
  if (DataHelper::useScreenLock()) {
    placeChannelPanel(AppConfig::isPad() ? 30 : 50);
    const auto o = app.statusBarOrientation();
    if (o == ui::InterfaceOrientation::Portrait || o == ui::InterfaceOrientation::PortraitUpsideDown)
      app.setStatusBarOrientation(ui::InterfaceOrientation::LandscapeRight);
  }
}

// Gives the share, decode and favourite buttons white titles on a half-transparent rounded
// background, then hides share and favourite.
void VideoDisplayViewController::styleButtons() {
  const ui::Color translucent = ui::Color::colorWithWhite_alpha(0.5, 0.5);
  for (const auto& button : {btnShare, btnHW, btnFav}) {
    if (!button) continue;
    button->setTitleColor_forState(ui::Color::whiteColor(), ui::ControlStateNormal);
    button->setBackgroundColor(translucent);
    button->layer().setCornerRadius(3.0);
    button->layer().setMasksToBounds(true);
  }
  setHidden(btnShare, true);
  setHidden(btnFav, true);
  if (btnLoadSubtitle) {
    // The panel's one action, in the accent with white text.
    btnLoadSubtitle->setTitleColor_forState(ui::Color::whiteColor(), ui::ControlStateNormal);
    btnLoadSubtitle->setTitleColor_forState(ui::Color::colorWithWhite_alpha(1.0, 0.6), ui::ControlStateHighlighted);
    btnLoadSubtitle->setBackgroundColor(kAccent);
    btnLoadSubtitle->layer().setCornerRadius(8.0);
    btnLoadSubtitle->setTitle_forState(L("TxtLoadSubtitle"), ui::ControlStateNormal);
  }
}

void VideoDisplayViewController::StartPlayVideo() {
  // Needs an item, an engine and its shared state; without them nothing happens and no end is
  // reported.
  if (!mediaItem_ || curDecoder_ == nullptr || ishared_ == nullptr) return;
  takeVideoBack();
  if (eview_) eview_->Opengl_Clear_Screen();
  styleButtons();
  showPlayPicture(true);
  prepareSubtitlesForPlay();
  updateMediaInfo();

  MediaItem& item = *mediaItem_;
  curDecoder_->setVideoParent(this);
  PlayRequests::previewItem(*curDecoder_, item);
  // After the preview, an item with neither a valid picture nor a valid sound ends at once.
  if (!item.videoValid() && !item.audioValid()) {
    endPlayback();
    return;
  }
  // The audio picture shows only for a sound-only item.
  setHidden(audioImage, !(item.audioValid() && !item.videoValid()));
  chooseDecodePath();
  // Without a ready video view, software video cannot draw, so it is turned off and the audio
  // picture and an alert are shown instead; a transcoded play is left alone here.
  if (!glReady_ && ishared_->need_sw_video && !ishared_->needtrancode) {
    // No picture without the video view: the sound still plays.
    ishared_->need_sw_video = 0;
    setHidden(audioImage, false);
    auto alert = ui::AlertView::initWithTitle_message_delegate_cancelButtonTitle_otherButtonTitles(
        "", L("TxtVideoUnavailable"), nullptr, L("TxtOK"), {});
    alert->show();
  }
  // With nothing for the engine, no system player and no transcoding, the item is unplayable: an
  // alert, then the end.
  if (!softwareActive() && !ishared_->isusing_sysplay && !ishared_->needtrancode) {
    finishUnplayable("TxtNothingToPlay");
    return;
  }
  // A saved position at or past the end restarts from zero, e.g. 3600 of 3600 seconds becomes 0.
  if (item.totalTime() > 0 && item.currentTime() >= item.totalTime()) item.setCurrentTime(0);
  // Opened after the position is settled, so the cues start where the play does.
  resetSubtitle();
  if (sh_ && sh_->hasST()) ishared_->need_sw_subtitle = 0;
  if (subtitleLabel) subtitleLabel->setText("");
  curVolume_ = systemVolume();
  // The engine's volume is never below 1.0: a system volume of 0.3 still sets 1.0.
  curDecoder_->setVolume(std::max(curVolume_, 1.0f));
  if (btnHW && ishared_->need_sw_video) btnHW->setTitle_forState("SW", ui::ControlStateNormal);
  // Marks the coming transcode as the first segment, so StartPlayVideoTranCode starts from the
  // item's time and creates the system player.
  First_Transcode = 1;

  if (ishared_->needtrancode) {
    if (btnHW) btnHW->setTitle_forState("HW", ui::ControlStateNormal);
    // The first segment asked for is kSegmentSeconds long from the current time; the segment
    // method takes over from here.
    mp4_starttime = item.currentTime();
    mp4_endtime = mp4_starttime + kSegmentSeconds;
    StartPlayVideoTranCode();
    return;
  }
  // Without transcoding the whole item is one range, 0 to its total time, which applyPosition's
  // clamps use.
  mp4_starttime_ms = 0;
  mp4_starttime = 0;
  mp4_endtime = item.totalTime();
  if (softwareActive()) startSoftwareEngine();
  if (ishared_->isusing_sysplay) {
    // On the system player path the engine view stays only if the engine still decodes the
    // picture; the player starts at the item's time in seconds.
    if (!ishared_->need_sw_video) setHidden(eview_, true);
    if (btnHW) btnHW->setTitle_forState("HW", ui::ControlStateNormal);
    StartDefaultPlayer_starttime(systemPlayerUrlFor(item.mediaPath().value_or("")), item.currentTime());
  }
  startPlaybackTicks();
  activateTVOut(ishared_->isusing_sysplay != 0);
  setHidden(eview_, ishared_->isusing_sysplay != 0);
  isReInit_ = false;  // the restarted play runs: its end is reported again
  SetBackgroundControlInfo();
}

// Clears and sets the decode flags from the item's streams and settings. Example: a non-mp4 file
// with h264 in pixel format 0 and aac sound sets showtranscode_, and if the item's ishw is set, it
// transcodes with no software video. An mp4 with the same streams, the ipod setting and no request
// headers goes to the system player and, being aac, also drops engine sound.
void VideoDisplayViewController::chooseDecodePath() {
  MediaItem& item = *mediaItem_;
  TAVDecoderShared& sh = *ishared_;
  const bool useIpod = DataHelper::useIpod();
  const auto& streams = curDecoder_->FileStreamInfo();
  // An out-of-range index or a missing codec name gives an empty string, which matches no codec
  // checked below.
  auto codecAt = [&](int index) -> std::string {
    if (index < 0 || index >= static_cast<int>(streams.size()) || streams[index].codecname == nullptr) return "";
    return streams[index].codecname;
  };
  is264 = ismpeg4 = showtranscode_ = 0;
  sh.needtrancode = 0;
  sh.isusing_sysplay = 0;
  if (item.videoIndex() < 0) {
    sh.need_sw_video = 0;
  } else {
    const std::string codec = codecAt(item.videoIndex());
    is264 = codec == "h264" && sh.iVideoProperties.avctx_pix_fmt == 0;
    ismpeg4 = codec == "mpeg4";
    sh.need_sw_video = 1;
  }
  isaac = 0;
  bool audioExcluded = false;
  if (item.audioIndex() < 0) {
    sh.need_sw_audio = 0;
  } else {
    const std::string codec = codecAt(item.audioIndex());
    isaac = codec == "aac";
    sh.need_sw_audio = 1;
    // ac3 and eac3 sound is left out of engine decoding unless AppConfig::isChinese() holds; such
    // a non-mp4 item also has its ishw choice cleared below.
    if ((codec == "ac3" || codec == "eac3") && !AppConfig::isChinese()) {
      sh.need_sw_audio = 0;
      audioExcluded = true;
    }
  }
  sh.need_sw_subtitle = item.subtitleIndex() >= 0 ? 1 : 0;
  if (sh.iVideoProperties.is_mp4) {
    sh.needtrancode = 0;
    // The system player cannot send an item's request headers (a share's
    // credential): such an item stays with the engine.
    if (useIpod && is264 && item.httpHeaders().empty()) {
      sh.isusing_sysplay = 1;
      sh.need_sw_video = 0;
      if (isaac) sh.need_sw_audio = 0;
    }
  } else if (audioExcluded) {
    item.setIshw(0);
  } else if (is264) {
    showtranscode_ = 1;
    if (item.ishw() != 0) {
      sh.needtrancode = 1;
      sh.isusing_sysplay = 0;
      sh.need_sw_video = 0;
    }
  }
}

// Builds the item's play request, sets its start in ms and the screen's play clock, and hands it
// to codec_init; the loading indicator goes once the engine is started.
void VideoDisplayViewController::startSoftwareEngine(int startMs) {
  stopInfoFadeTimer();
  setAlpha(infoLabel, 0.0);
  if (ishared_->need_sw_video) setHidden(eview_, false);
  noteScreenRefresh();
  PlayRequest request = PlayRequests::playRequestFor(*mediaItem_);
  request.startMs = startMs;
  request.playClock = playClock_;
  curDecoder_->codec_init(this, std::move(request));
  // A new play starts with both channels on: a restart keeps the mutes the
  // buttons show.
  curDecoder_->setChannel(PlaybackSteps::channelFor(leftMute_, rightMute_));
  setLoadingShown(false);
}

// Reads the maximum frame rate of the screen showing the view, falling back to the main screen
// when the view is unloaded or not in a window.
void VideoDisplayViewController::noteScreenRefresh() {
  const ui::Window* window = isViewLoaded() ? view()->window() : nullptr;
  const ui::Screen* screen = window != nullptr ? window->screen() : nullptr;
  screenRefreshHz_ = (screen != nullptr ? *screen : ui::Screen::mainScreen()).maximumFramesPerSecond();
}

void VideoDisplayViewController::startPlaybackTicks() {
  // The tick count restarts before the play and subtitle timers, so both count from this start.
  tickCount_ = 0;
  startPlayTimer();
  startSubtitleTimer();
}

// Sends the system player's view or the engine's view to the TV out, whichever is playing; with no
// hub or no view, isTVOutting_ is left unchanged.
void VideoDisplayViewController::activateTVOut(bool systemPlayer) {
  AppHub* hub = AppConfig::getCurrentInstance();
  if (hub == nullptr) return;
  std::shared_ptr<ui::View> view =
      systemPlayer ? std::static_pointer_cast<ui::View>(avplayer_) : std::static_pointer_cast<ui::View>(eview_);
  if (view) isTVOutting_ = hub->activateTVOut_withDefault(view, systemPlayer);
}

// Shows an alert with the localized message and optional title, then ends the play, whose end is
// reported once.
void VideoDisplayViewController::finishUnplayable(const std::string& messageKey, const std::string& title) {
  auto alert = ui::AlertView::initWithTitle_message_delegate_cancelButtonTitle_otherButtonTitles(
      title, L(messageKey), nullptr, L("TxtOK"), {});
  alert->show();
  setLoadingShown(false);
  endPlayback();
}

// Remuxes the next segment into the HD file and plays it. The first segment starts at the item's
// time and creates the system player; later ones start at the previous segment's end and reuse
// that player. A start past the item's end, a failed remux or a too-small output dismisses the
// play.
void VideoDisplayViewController::StartPlayVideoTranCode() {
  MediaItem& item = *mediaItem_;
  if (eview_) eview_->Opengl_Clear_Screen();
  if (First_Transcode) {
    ishared_->isusing_sysplay = 0;
    mp4_starttime = item.currentTime();
  } else {
    mp4_starttime = mp4_endtime;
  }
  const std::string out = DataHelper::getHDFile0();
  // The old segment file is removed first, so the size check below cannot pass on a stale file.
  base::FileManager::defaultManager().removeItem(out);
  if (item.totalTime() > 0 && mp4_starttime >= item.totalTime()) {
    stopPlayVideoByDismissing();
    return;
  }
  setInfoLabelText_autoHide(L("TxtSwitchingDecode"), false);
  const std::string in = item.mediaPath().value_or("");
  // Returns the time in ms of the written segment's first picture, negative on failure.
  const int64_t firstMs = curDecoder_->TransCode_to_mp4_endtime_inname_outname_wantvideo_wantaudio(
      mp4_starttime, mp4_starttime + kSegmentSeconds, in.c_str(), out.c_str(), item.videoIndex(), item.audioIndex());
  setText(infoLabel, "");
  if (firstMs < 0) {
    // Clearing ishw means a later start does not choose transcoding for this item again.
    item.setIshw(0);
    stopPlayVideoByDismissing();
    return;
  }
  mp4_starttime_ms = static_cast<int>(firstMs);
  if (DataHelper::getFileSizeByName(out) < kMinRemuxBytes) {
    stopPlayVideoByDismissing();
    return;
  }
  ishared_->isusing_sysplay = 1;
  ++segmentsStarted_;
  // A segment starts with the first key frame at or after the time asked
  // for, and its own time with that picture: the engine's sound starts
  // there too, so both start together.
  if (First_Transcode) {
    First_Transcode = 0;
    if (softwareActive()) startSoftwareEngine(mp4_starttime_ms);
    // -1 means no seek: the segment's own time starts at its first picture.
    StartDefaultPlayer_starttime(systemPlayerUrlFor(out), -1);
  } else {
    if (softwareActive()) curDecoder_->codec_start(mp4_starttime_ms);
    if (avplayer_) avplayer_->resetAndPlay(systemPlayerUrlFor(out));
  }
  // With the engine playing the sound, the picture holds at the segment's start until that sound
  // is heard.
  if (softwareActive() && ishared_->need_sw_audio) holdPictureForSound(mp4_starttime_ms);
  // Sets the next segment's start: e.g. a first picture at 61 500 ms and a 60-second player
  // duration give start 61 and end 121, capped at the item's length.
  mp4_starttime = mp4_starttime_ms / 1000;
  int end = mp4_starttime + static_cast<int>(avplayer_ ? avplayer_->mediaItemDurationInSeconds() : 0.0f);
  if (end <= mp4_starttime) end = mp4_starttime + kSegmentSeconds;  // duration not known yet
  mp4_endtime = item.totalTime() > 0 ? std::min(end, item.totalTime()) : end;
  startPlaybackTicks();
  activateTVOut(true);
  isReInit_ = false;
  SetBackgroundControlInfo();
}

// The system player shows the picture at `atMs` (a new segment's first)
// and waits there until the engine's sound is heard at it: started at
// once, the picture would run ahead by however long the sound output takes
// to start.
void VideoDisplayViewController::holdPictureForSound(int64_t atMs) {
  if (!avplayer_) return;
  // Play-when-ready off and rate 0 keep a ready player from starting by itself; soundStartCheck
  // undoes both.
  avplayer_->setPlaysWhenReady(false);
  avplayer_->setPlaybackRate(0.0f);
  soundTargetMs_ = atMs;
  soundWaitSince_ = now();
  // A previous wait is cancelled, so only one poll runs.
  stopTimer(soundStartTimer_);
  soundStartTimer_ = schedule(kSoundStartPoll, true, &VideoDisplayViewController::soundStartCheck);
}

// Each poll starts the picture once the player is ready and the sound has reached the target. It
// also starts it when there is no sound to wait for (no worker, worker finished, or opened without
// audio) or kSoundStartLimit has passed. Example: segment start and target 61 500 ms, sound heard
// at 61 530, past 61 520, so the picture seeks to (61 530 − 61 500) / 1000 = 0.03 s into the
// segment.
void VideoDisplayViewController::soundStartCheck() {
  // A lost player, state or engine ends the polling and leaves the picture as it is.
  if (!avplayer_ || ishared_ == nullptr || curDecoder_ == nullptr) {
    stopTimer(soundStartTimer_);
    return;
  }
  const std::optional<int64_t> sound = soundHeardMs();
  const bool heard = sound.has_value();
  const int64_t soundMs = sound.value_or(0);
  const ThreadVideo* worker = curDecoder_->videoThread();
  const bool noSound =
      worker == nullptr || worker->finished() || (worker->opened() && ishared_->iVideoProperties.iHasAudio == 0);
  const bool waitedOut = noSound || now() - soundWaitSince_ >= kSoundStartLimit;
  if (!waitedOut && (!avplayer_->isReady() || !heard || soundMs < soundTargetMs_)) return;
  stopTimer(soundStartTimer_);
  avplayer_->setPlaysWhenReady(true);
  // The segment's timeline starts at its first picture.
  if (heard && soundMs > soundTargetMs_ + kSoundStartSlackMs)
    avplayer_->seekTo(static_cast<double>(soundMs - mp4_starttime_ms) / 1000.0);
  // The screen's speed comes back, since holding set the rate to 0.
  avplayer_->setPlaybackRate(playSpeed_.load());
}

// Empty until the engine marks its sound as started. After that it gives the audio clock in ms at
// the clock's now, using the request's play clock or the real one when none was set.
std::optional<int64_t> VideoDisplayViewController::soundHeardMs() const {
  if (curDecoder_ == nullptr || ishared_ == nullptr || ishared_->AudioStartPlay == 0) return std::nullopt;
  const PlayRequest& play = curDecoder_->playRequest();
  const base::PlayClock& clock = play.playClock ? *play.playClock : base::PlayClock::real();
  return av_clock_ms(ishared_, clock.nowMs());
}

// Replaces any system player with a new one on the engine view's frame, or on the view's bounds
// when there is no engine view. It seeks to starttime seconds unless that is negative, keeps the
// screen's speed and hides the engine view.
void VideoDisplayViewController::StartDefaultPlayer_starttime(const std::string& url, int starttime) {
  StopDefaultPlayer();
  const ui::Rect frame = eview_ ? eview_->frame() : view()->bounds();
  avplayer_ = std::make_shared<AVPlayerView>(frame);
  avplayer_->setDel(this);
  avplayer_->setUrl(url);
  avplayer_->initAndPlay();
  avplayer_->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
  // More than one screen counts as TV out, and then the player is not added to dview.
  if (ui::Screen::screens().size() > 1) isTVOutting_ = true;
  if (!isTVOutting_ && dview) dview->addSubview(avplayer_);
  avplayer_->setFrame(frame);
  setLoadingShown(false);
  if (starttime >= 0) avplayer_->seekTo(starttime);
  if (playSpeed_.load() != 1.0f) avplayer_->setPlaybackRate(playSpeed_.load());
  setInfoLabelText_autoHide(L("TxtUseIpod"), true);
  avplayer_->setHidden(false);
  setHidden(eview_, true);
}

void VideoDisplayViewController::StopDefaultPlayer() {
  // The sound wait is cancelled even when there is no player; this screen is detached as delegate
  // before the player is stopped and removed.
  stopTimer(soundStartTimer_);
  if (!avplayer_) return;
  avplayer_->setDel(nullptr);
  avplayer_->stopPlay();
  avplayer_->removeFromSuperview();
  avplayer_.reset();
}

void VideoDisplayViewController::AvPlayerPlaybackDidFinish() {
  // A finish within a second of the last one is dropped.
  if (withinOneSecond(defaultFinishTime)) return;
  defaultFinishTime = now();
  stopSubtitleTimer();
  if (!mediaItem_) return;
  MediaItem& item = *mediaItem_;
  if (item.ishw()) {
    // In segment mode the next segment starts unless the last one ended within 5 s of the total:
    // total 3600 and end 3000 give another segment; end 3597 ends the play.
    if (item.totalTime() <= 0 || mp4_endtime < item.totalTime() - 5) {
      if (softwareActive()) curDecoder_->codec_pause();
      isReInit_ = true;
      StartPlayVideoTranCode();
      return;
    }
    // The last segment: the play is over, so the engine stops with it.
    if (softwareActive()) stopEngine();
    item.setCurrentTime(0);
  } else {
    item.setCurrentTime(0);
    if (softwareActive()) stopEngine();
    ishared_->iEof = 1;
  }
  // The system player has shown the last picture.
  ishared_->iPlayedToEnd = 1;
  isReInit_ = false;
  StopDefaultPlayer();
  endPlayback();
}

// The system player cannot open what it was given: the user is told which
// item, and the play ends as an unplayable one does, with one end report.
void VideoDisplayViewController::AvPlayerPlaybackDidFail() {
  if (!mediaItem_ || ishared_ == nullptr) return;
  // The shown name comes from itemDisplayName, so an address appears without its credentials.
  const std::string name = itemDisplayName(*mediaItem_);
  static const base::Logger log("player/screen");
  log.warn("the system player cannot play %s", name.c_str());
  stopSubtitleTimer();
  isReInit_ = false;
  StopDefaultPlayer();
  if (softwareActive()) stopEngine();
  finishUnplayable("TxtSystemPlayerFailed", name);
}

// Uses the item's own name when it is non-empty; otherwise an address without credentials, or a
// path's last component, e.g. "/media/a.mkv" gives "a.mkv".
std::string VideoDisplayViewController::itemDisplayName(const MediaItem& item) {
  if (item.itemName() && !item.itemName()->empty()) return *item.itemName();
  const std::string path = item.mediaPath().value_or("");
  return isAddress(path) ? base::url::withoutCredentials(path) : base::path::lastPathComponent(path);
}

// ----------------------------------------------------- stopping and ending

void VideoDisplayViewController::stopEngine() {
  // The stopped play's reports still queued are dropped by the core.
  if (curDecoder_ != nullptr) curDecoder_->codec_stop();
}

void VideoDisplayViewController::stopPlayVideoByDismissing() {
  // isReInit_ is cleared first, so endPlayback reports the end and drops the subtitle pick.
  stopSubtitleTimer();
  isReInit_ = false;
  externalSubtitle.reset();
  setHidden(subtitleView, true);
  lockScreen_ = false;
  if (ishared_ != nullptr && ishared_->isusing_sysplay) StopDefaultPlayer();
  if (softwareActive()) stopEngine();
  endPlayback();
}

void VideoDisplayViewController::dismiss() { stopPlayVideoByDismissing(); }

void VideoDisplayViewController::StopPlayAndSwitchView() {
  // With a measured real duration, the total becomes it rounded to seconds and at least 1: 83 400
  // ms gives 83, 83 600 ms gives 84.
  if (ishared_ != nullptr && ishared_->iPlayedToEnd && mediaItem_) {
    mediaItem_->setCurrentTime(0);
    // A cut file ended well before the length its container declared:
    // its length is what was played, so its record says it was played whole.
    if (const uint32_t realMs = ishared_->iRealDuration; realMs > 0)
      mediaItem_->setTotalTime(std::max(1, static_cast<int>((realMs + 500) / 1000)));
  }
  endPlayback();
}

// Common tail of every stop: timers, idle timer and status bar are restored. A restart (isReInit_)
// keeps its subtitle pick and now-playing info and sends no end report.
void VideoDisplayViewController::endPlayback() {
  stopPlayTimer();
  stopTimer(seekTimer_);
  setIdleTimerDisabled(false);
  auto& app = ui::Application::sharedApplication();
  app.setStatusBarHidden(false);
  app.setStatusBarStyle(ui::StatusBarStyle::BlackOpaque);
  sh_.reset();
  if (!isReInit_) externalSubtitle.reset();  // the play is over, and its pick with it
  if (!isReInit_) reportEnd();
  activateScreen();
  if (!isReInit_) NowPlayingPublisher::clear();
}

void VideoDisplayViewController::reportEnd() {
  // Only PlayVideoInit resets endReported_, so each item reports its end at most once, across
  // restarts and failures.
  if (endReported_) return;
  endReported_ = true;
  // Played to the end only once the last picture or sound was presented:
  // the demuxer's end of input comes seconds before it.
  const bool playedToEnd = ishared_ != nullptr && ishared_->iPlayedToEnd != 0;
  if (videoDelegate_ != nullptr) videoDelegate_->playEnded(playedToEnd);
}

void VideoDisplayViewController::restartPlayback() {
  // Set first, so the stop below and StartPlayVideo's early exits send no end report;
  // StartPlayVideo clears it once the play runs.
  isReInit_ = true;
  if (ishared_->isusing_sysplay) StopDefaultPlayer();
  if (softwareActive()) stopEngine();
  StartPlayVideo();
}

bool VideoDisplayViewController::isVideoPlaying() const {
  // Playing when the engine reports iPlaying 1 or the system player is playing.
  if (ishared_ != nullptr && ishared_->iPlaying == 1) return true;
  return avplayer_ && avplayer_->isPlaying();
}

// ------------------------------------------------------------ decode switch

void VideoDisplayViewController::btnHWClick() {
  // Pauses, then asks to switch only for items chooseDecodePath marked with showtranscode_; the
  // alert is made once and reused.
  pausePlay();
  if (!showtranscode_) return;
  if (!confirmAlert_) {
    confirmAlert_ = ui::AlertView::initWithTitle_message_delegate_cancelButtonTitle_otherButtonTitles(
        "", "", this, std::nullopt, {L("TxtYes"), L("TxtNo")});
  }
  confirmAlert_->setMessage(L("TxtSwitchDecoding"));
  confirmAlert_->show();
}

void VideoDisplayViewController::alertView_clickedButtonAtIndex(ui::AlertView*, int index) {
  // Index 0 is Yes. The item's ishw is toggled, both players are stopped as a restart, and
  // StartPlayVideo runs half a second later, when chooseDecodePath reads the new choice.
  if (index != 0 || !mediaItem_) return;
  mediaItem_->setIshw(mediaItem_->ishw() == 0 ? 1 : 0);
  isReInit_ = true;
  stopSubtitleTimer();
  if (ishared_->isusing_sysplay) StopDefaultPlayer();
  if (softwareActive()) stopEngine();
  toggleControls();
  stopTimer(restartTimer_);
  restartTimer_ = schedule(0.5, false, &VideoDisplayViewController::StartPlayVideo);
}

void VideoDisplayViewController::updateWidth_andHeight(int width, int height) {
  // Without an engine view the decoded size is ignored.
  if (!eview_) return;
  eview_->setBackingWidth(width);
  eview_->setBackingHeight(height);
}
