/*
 * Runs the player screen. It takes the app hub's decoder and the decoder's shared state
 * (ishared_), binds layout outlets and actions to members, and turns taps, remote-control events
 * and timer ticks into calls to the system player (avplayer_, used when isusing_sysplay is set) or
 * to the software decoder, and often to both. A repeating one-second timer copies the playing
 * position into the labels and slider, counts played seconds for the sleep setting and the stream
 * clock, and reseeks the system player to follow the engine's sound. Timer and notification
 * callbacks hold a weak reference to alive_. The destructor resets it first, so a callback that
 * arrives late does nothing.
 */
#include "player/VideoDisplayViewController.h"

#include <algorithm>
#include <cmath>

#include "app/AppConfig.h"
#include "app/AppHub.h"
#include "app/DataHelper.h"
#include "engine/AvDecoderLib.h"
#include "engine/TAVDecoderShared.h"
#include "media/MediaItem.h"
#include "platform/audio/OutputVolume.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/Format.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Device.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/LayoutLoader.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Toolbar.h"
#include "player/ControlView.h"
#include "player/NowPlayingPublisher.h"
#include "player/PlaybackSteps.h"
#include "player/StHelper.h"
#include "player/SubtitleLabel.h"
#include "player/VideoDisplayViewController_Helpers.h"

using namespace video_display;

namespace {

// Fade time in seconds for the brightness and channel panels.
constexpr double kPanelAnimation = 0.3;
// Seconds the info label takes to fade out once its three-second timer fires.
constexpr double kInfoFade = 1.0;
// How far, in milliseconds, the system player's picture may drift from the engine's heard sound
// before it is reseeked.
constexpr int kResyncToleranceMs = 500;

// A path as a file address: every byte outside the unreserved set and "/"
// percent-encoded, so names with blanks, "#" or "?" stay one path.
std::string fileUrl(const std::string& path) {
  static const char* hex = "0123456789ABCDEF";
  std::string out = "file://";
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// Registers the views the layout names that the toolkit does not know.
void registerLayoutClasses() {
  // A function-local static initialiser, so the registrations run once per process however many
  // controllers are built.
  static const bool done = [] {
    ui::LayoutLoader::registerClass("EAGLView", [] { return std::make_shared<EAGLView>(); });
    ControlView::registerLayoutClass();
    SubtitleLabel::registerLayoutClass();
    return true;
  }();
  (void)done;
}

}  // namespace

VideoDisplayViewController::VideoDisplayViewController() : ui::ViewController("VideoDisplayViewController") {
  // Runs before any outlet or action is declared, so the custom view names are known by the time
  // the layout is loaded.
  registerLayoutClasses();
  declareOutlets();
  declareActions();
  declareSubtitleOutlets();
  declareSubtitleActions();
}

VideoDisplayViewController::~VideoDisplayViewController() {
  // Must come first: every scheduled timer and volume observer checks this weak reference, and
  // from now on each of them returns without touching the dying object.
  alive_.reset();
  base::NotificationCenter::defaultCenter().removeObserver(this);
  for (auto* timer : {&startTimer_, &restartTimer_, &playTimer_, &hideTimer_, &fadeTimer_, &seekTimer_, &subtitleTimer_,
                      &subtitlePressTimer_, &soundStartTimer_})
    if (*timer) (*timer)->invalidate();
  if (confirmAlert_) confirmAlert_->setDelegate(nullptr);
  if (avplayer_) {
    avplayer_->setDel(nullptr);
    avplayer_->stopPlay();
  }
  // The decoder is stopped and detached only while this controller is still its video parent.
  // Otherwise another screen owns it.
  if (curDecoder_ != nullptr && curDecoder_->videoParent() == this) {
    curDecoder_->codec_stop();
    curDecoder_->setVideoParent(nullptr);
  }
  if (eview_) eview_->setControllerDel(nullptr);
  if (controlView) controlView->setControllerDel(nullptr);
}

void VideoDisplayViewController::declareOutlets() {
  outlet("eview", eview_);
  outlet("dview", dview);
  outlet("topView", topView);
  outlet("HUDView", HUDView);
  outlet("toolView", toolView);
  outlet("leftPane", leftPane);
  outlet("channelView", channelView);
  outlet("bView", bView);
  outlet("controlView", controlView);
  outlet("subtitleLabel", subtitleLabel);
  outlet("volumeView", volumeView);
  outlet("audioImage", audioImage);
  outlet("toolbar", toolbar);
  outlet("nameLabel", nameLabel);
  outlet("playedTimeLabel", playedTimeLabel);
  outlet("remainingTimeLabel", remainingTimeLabel);
  outlet("infoLabel", infoLabel);
  outlet("speedLabel", speedLabel);
  outlet("positionSlider", positionSlider);
  outlet("bSlider", bSlider);
  outlet("volumeViewSlider", volumeViewSlider);
  outlet("playOrPauseButton", playOrPauseButton);
  outlet("forwardBtn", forwardBtn);
  outlet("backwardBtn", backwardBtn);
  outlet("speedUpBtn", speedUpBtn);
  outlet("speedDownBtn", speedDownBtn);
  outlet("doneBtn", doneBtn);
  outlet("btnRotate", btnRotate);
  outlet("btnBrightness", btnBrightness);
  outlet("btnAudioTrack", btnAudioTrack);
  outlet("btnSubtitle", btnSubtitle);
  outlet("btnChannel", btnChannel);
  outlet("btnHW", btnHW);
  outlet("btnShare", btnShare);
  outlet("btnFav", btnFav);
  outlet("leftChannel", leftChannel);
  outlet("rightChannel", rightChannel);
  outlet("btnLoadSubtitle", btnLoadSubtitle);
  outlet("btnZoom", btnZoom);
  outlet("loadingView", loadingView);
}

void VideoDisplayViewController::declareActions() {
  auto on = [this](const char* name, void (VideoDisplayViewController::*fn)()) {
    // Adapts a parameterless member function to the action signature; the sender and the event are
    // ignored.
    action(name, [this, fn](ui::Control*, ui::Event*) { (this->*fn)(); });
  };
  on("dismiss:", &VideoDisplayViewController::dismiss);
  on("togglePlayOrPause:", &VideoDisplayViewController::togglePlayOrPause);
  on("speedUpClick:", &VideoDisplayViewController::speedUpClick);
  on("speedDownClick:", &VideoDisplayViewController::speedDownClick);
  on("btnBrightnessClick:", &VideoDisplayViewController::btnBrightnessClick);
  on("brightnessValueChanged:", &VideoDisplayViewController::brightnessValueChanged);
  on("volumeValueChanged:", &VideoDisplayViewController::volumeSliderMoved);
  on("ChannelClick:", &VideoDisplayViewController::ChannelClick);
  on("leftChannelClick:", &VideoDisplayViewController::leftChannelClick);
  on("rightChannelClick:", &VideoDisplayViewController::rightChannelClick);
  on("btnLockClick:", &VideoDisplayViewController::btnLockClick);
  on("btnHWClick:", &VideoDisplayViewController::btnHWClick);
  on("positionStart:", &VideoDisplayViewController::positionStart);
  on("positionEnd:", &VideoDisplayViewController::positionEnd);
  // Registered with an empty handler: the action exists but does nothing.
  action("positionRepeat:", [](ui::Control*, ui::Event*) {});
  action("SeekStart:", [this](ui::Control* sender, ui::Event*) { SeekStart(sender); });
  action("SeekEnd:", [this](ui::Control* sender, ui::Event*) { SeekEnd(sender); });
  itemAction("btnZoomClick:", [this](ui::BarButtonItem*) { btnZoomClick(); });
  on("btnFavClick:", &VideoDisplayViewController::btnFavClick);
  action("btnShareClick:", [this](ui::Control* sender, ui::Event*) { btnShareClick(sender); });
}

// --------------------------------------------------------------- view life

void VideoDisplayViewController::viewDidLoad() {
  AppHub* hub = AppConfig::getCurrentInstance();
  // decoderKeep_ holds the decoder for the controller's lifetime. curDecoder_ is the plain pointer
  // the rest of the file uses, and it is null when there is no hub.
  decoderKeep_ = hub ? hub->avDecoder() : nullptr;
  curDecoder_ = decoderKeep_.get();
  if (curDecoder_ != nullptr) {
    curDecoder_->setVideoParent(this);
    ishared_ = curDecoder_->get_shareinfo();
  }
  if (AppHub* hub = AppConfig::getCurrentInstance()) {
    // shared_from_this requires the controller to be owned by a shared_ptr when the view loads.
    auto self = std::static_pointer_cast<VideoDisplayViewController>(shared_from_this());
    hub->setVideoController(self);
    hub->setPlayerScreen(self);
  }
  // glReady_ stays false without a drawing view or when its context cannot be set up.
  glReady_ = eview_ && eview_->Opengl_Init_Context();
  ui::Application::sharedApplication().beginReceivingRemoteControlEvents();
  becomeFirstResponder();
  observeSystemVolume();
  setAlpha(infoLabel, 1.0);
  styleSliders();
  // Room to hit the transport buttons: twice the play button's size.
  if (playOrPauseButton) {
    const ui::Rect f = playOrPauseButton->frame();
    // Example: a 44×44 play button gives all three transport buttons 88×88 bounds.
    const ui::Rect b(0, 0, f.width() * 2, f.height() * 2);
    for (const auto& button : {playOrPauseButton, forwardBtn, backwardBtn})
      if (button) button->setBounds(b);
  }
  setAlpha(bView, 0.0);
}

void VideoDisplayViewController::styleSliders() {
  // The track pictures keep their rounded ends: only the 5 points inside
  // each end are stretched.
  auto track = [](const char* name) {
    auto image = picture(name);
    // A missing picture is passed on as null, leaving the slider's default track.
    return image ? image->stretchableImageWithLeftCapWidth_topCapHeight(5, 5) : image;
  };
  auto style = [&track](const std::shared_ptr<ui::Slider>& slider) {
    if (!slider) return;
    slider->setMinimumTrackImage_forState(track("bluebar.png"), ui::ControlStateNormal);
    slider->setMaximumTrackImage_forState(track("whitebar.png"), ui::ControlStateNormal);
    slider->setThumbImage_forState(picture("knob.png"), ui::ControlStateNormal);
    slider->setMinimumValue(0.0f);
    slider->setMaximumValue(1.0f);
    slider->setContinuous(true);
  };
  style(positionSlider);
  style(bSlider);
  if (positionSlider) {
    if (AppConfig::islongface()) {
      ui::Rect f = positionSlider->frame();
      // On long-face devices the position slider sits 8 points from the top of its parent.
      positionSlider->setFrame(ui::Rect(f.x(), 8, f.width(), f.height()));
    }
    std::weak_ptr<ui::Slider> weakSlider = positionSlider;
    // The recognizer holds the slider only weakly, since the slider owns the recognizer. The tap's
    // x is measured in the slider's own coordinates.
    auto tap = std::make_shared<ui::TapGestureRecognizer>([this, weakSlider](ui::GestureRecognizer& g) {
      if (auto slider = weakSlider.lock()) sliderTapped(static_cast<float>(g.locationInView(slider.get()).x));
    });
    // Touches still reach the slider, so dragging keeps working alongside taps.
    tap->setCancelsTouchesInView(false);
    positionSlider->addGestureRecognizer(tap);
  }
  if (bSlider) {
    // Vertical: turned a quarter to the left, at the panel's left edge.
    const ui::Rect f = bSlider->frame();
    bSlider->setTransform(ui::AffineTransform::rotation(-M_PI / 2));
    // After the quarter turn, width and height swap on screen. Example: a 200×30 frame gets the
    // centre (23, 100) and covers x 8–38 and y 0–200.
    bSlider->setCenter(ui::Point(8 + f.height() / 2, f.width() / 2));
  }
}

void VideoDisplayViewController::viewDidUnload() {
  if (eview_) eview_->Opengl_Release_Context();
}

void VideoDisplayViewController::viewDidAppear(bool animated) {
  ui::ViewController::viewDidAppear(animated);
  // Repeated on every appearance, so remote-control events and first-responder status come back
  // after another screen was shown on top.
  ui::Application::sharedApplication().beginReceivingRemoteControlEvents();
  becomeFirstResponder();
}

// ------------------------------------------------------------------ helpers

VideoDisplayViewController::Clock VideoDisplayViewController::now() const {
  base::RunLoop* loop = base::RunLoop::main();
  // Without a main run loop the time is zero.
  return loop != nullptr ? loop->now() : Clock{0};
}

bool VideoDisplayViewController::withinOneSecond(Clock since) const { return now() - since < std::chrono::seconds(1); }

std::shared_ptr<base::Timer> VideoDisplayViewController::schedule(double seconds, bool repeats,
                                                                  void (VideoDisplayViewController::*fn)()) {
  base::RunLoop* loop = base::RunLoop::main();
  if (loop == nullptr) return nullptr;
  std::weak_ptr<int> alive = alive_;
  // The delay is handed over as seconds times 1e6: 0.3 becomes 300000. Without a main run loop
  // nothing is scheduled and null is returned. The callback captures the raw `this` and runs only
  // while alive_ still exists.
  return loop->scheduleTimer(Clock(static_cast<int64_t>(seconds * 1e6)), repeats, [this, alive, fn](base::Timer&) {
    if (!alive.expired()) (this->*fn)();
  });
}

bool VideoDisplayViewController::softwareActive() const {
  // True when the engine decodes any of video, audio or subtitles itself. The software pause,
  // continue and volume paths depend on it.
  return ishared_ != nullptr && (ishared_->need_sw_video || ishared_->need_sw_audio || ishared_->need_sw_subtitle);
}

void VideoDisplayViewController::streamSizeKnown(int width, int height) {
  if (!mediaItem_) return;
  mediaItem_->setWidth(width);
  mediaItem_->setHeight(height);
}

void VideoDisplayViewController::setMediaItem(std::shared_ptr<MediaItem> item) { mediaItem_ = std::move(item); }

void VideoDisplayViewController::setPlaySpeed(float speed) {
  playSpeed_ = speed;
  // Example: 1.5 shows as "1.50X".
  setText(speedLabel, base::stringWithFormat("%.02fX", speed));
}

void VideoDisplayViewController::showPlayPicture(bool playing) {
  setButtonPicture(playOrPauseButton, playing ? "HUDPause.png" : "HUDPlay.png");
  NowPlayingPublisher::playStateChanged(*this, playing);
}

void VideoDisplayViewController::setLoadingShown(bool shown) {
  // Recorded even when the layout has no loading view.
  loadingHidden_ = !shown;
  if (!loadingView) return;
  loadingView->setHidden(!shown);
  if (shown)
    loadingView->startAnimating();
  else
    loadingView->stopAnimating();
}

std::string VideoDisplayViewController::systemPlayerUrlFor(const std::string& path) {
  // Network addresses pass through unchanged; local paths become percent-encoded file addresses.
  return isAddress(path) ? path : fileUrl(path);
}

float VideoDisplayViewController::systemVolume() const { return audio::OutputVolume::shared().volume(); }

void VideoDisplayViewController::setSystemVolume(float volume) {
  audio::OutputVolume::shared().setVolume(volume);
  // Unchanged values post nothing; the slider still shows the value.
  if (volumeViewSlider) volumeViewSlider->setValue(systemVolume());
}

void VideoDisplayViewController::observeSystemVolume() {
  if (volumeViewSlider) volumeViewSlider->setValue(systemVolume());
  // The notification carries the new volume as a float. Any other payload fails the any_cast and
  // is ignored.
  std::weak_ptr<int> alive = alive_;
  base::NotificationCenter::defaultCenter().addObserver(this, audio::OutputVolume::kDidChangeNotification,
                                                        [this, alive](const base::Notification& n) {
                                                          if (alive.expired()) return;
                                                          if (const float* v = std::any_cast<float>(&n.object))
                                                            systemVolumeChanged(*v);
                                                        });
}

// The system volume moved: by the user, another program or the code.
void VideoDisplayViewController::systemVolumeChanged(float volume) {
  // The slider is updated first, then curVolume_ is re-read through volumeValueChanged.
  if (volumeViewSlider) volumeViewSlider->setValue(volume);
  volumeValueChanged();
}

void VideoDisplayViewController::setIdleTimerDisabled(bool disabled) {
  ui::Application::sharedApplication().setIdleTimerDisabled(disabled);
}

// --------------------------------------------------------- engine callbacks

void VideoDisplayViewController::drawToScreen(int slot) {
  if (eview_) eview_->Opengl_Take_Buffer(slot);
}

void VideoDisplayViewController::Opengl_Init_Yuvbuf_VC(AvDecoderLib* lib) {
  if (eview_) eview_->Opengl_Init_Yuvbuf(lib->get_shareinfo());
}

void VideoDisplayViewController::Opengl_Release_Yuvbuf_VC(AvDecoderLib* lib) {
  if (eview_) eview_->Opengl_Release_Yuvbuf(lib->get_shareinfo());
}

void VideoDisplayViewController::loadStreamMediaStart() { setLoadingShown(true); }

void VideoDisplayViewController::loadStreamMediaSucceed() { setLoadingShown(false); }

void VideoDisplayViewController::fillMediaInfo() {
  // Rebuilds the audio and subtitle choosers from the decoder's stream list. It also settles the
  // item's stream choices, in this order: hardware flag forced to 0 or 1, video always re-picked,
  // audio and subtitle reset when there is at most one such stream or when the kept index names a
  // stream of another kind, then the first stream of each kind fills any empty choice. Example:
  // streams video, audio "en", untitled audio, subtitle, with kept audio 2 and no subtitle, give
  // audio 2, trackArray {"en","AudioTrack"}, trackStreams {1,2} and subtitle 3.
  if (!mediaItem_ || ishared_ == nullptr || curDecoder_ == nullptr) return;
  MediaItem& item = *mediaItem_;
  trackArray->clear();
  subtitleArray->clear();
  trackStreams.clear();
  subtitleStreams.clear();
  if (item.ishw() != 0 && item.ishw() != 1) item.setIshw(0);
  item.setVideoIndex(-1);
  if (ishared_->iVideoProperties.total_audio_stream <= 1) item.setAudioIndex(-1);
  if (ishared_->iVideoProperties.total_subtitle_stream <= 1) item.setSubtitleIndex(-1);
  const auto& streams = curDecoder_->FileStreamInfo();
  // A kept choice that names no stream of its kind (a record written for
  // another version of the file) counts as none.
  auto isKind = [&](int index, int32_t kind) {
    return index >= 0 && index < static_cast<int>(streams.size()) && streams[index].kind == kind;
  };
  if (item.audioIndex() >= 0 && !isKind(item.audioIndex(), kStreamKindAudio)) item.setAudioIndex(-1);
  if (item.subtitleIndex() >= 0 && !isKind(item.subtitleIndex(), kStreamKindSubtitle)) item.setSubtitleIndex(-1);
  for (int i = 0; i < static_cast<int>(streams.size()); ++i) {
    const StreamTitle& s = streams[i];
    if (s.kind == kStreamKindVideo) {
      if (item.videoIndex() == -1) item.setVideoIndex(i);
    } else if (s.kind == kStreamKindAudio) {
      if (item.audioIndex() == -1) item.setAudioIndex(i);
      trackArray->push_back(s.title.value_or("AudioTrack"));
      trackStreams.push_back(i);
    } else if (s.kind == kStreamKindSubtitle) {
      if (item.subtitleIndex() == -1) item.setSubtitleIndex(i);
      subtitleArray->push_back(s.title.value_or("SubTitile"));
      subtitleStreams.push_back(i);
    }
  }
}

// ------------------------------------------------------------------- HUD

void VideoDisplayViewController::toggleControls() {
  // Hiding fades the panels to transparent, hides the side panels and extra buttons, and closes
  // the subtitle and track choosers. Showing makes the panels opaque again, shows share and
  // favourite buttons as the settings and item type allow, and brings the toolbars to the front.
  if (showControl_) {
    for (const auto& v : {topView, HUDView, toolView, leftPane}) setAlpha(v, 0.0);
    setAlpha(std::static_pointer_cast<ui::View>(infoLabel), 0.0);
    for (const auto& v : {channelView, bView}) setHidden(v, true);
    for (const auto& b : {btnHW, btnShare, btnFav}) setHidden(b, true);
    // The choosers go with the controls: nothing of them is left to see or touch.
    if (txtSubtitleDelay) txtSubtitleDelay->resignFirstResponder();
    setHidden(subtitleView, true);
    hideTrackChooser();
    ui::Application::sharedApplication().setStatusBarHidden(true);
    showControl_ = false;
  } else {
    for (const auto& v : {topView, HUDView, toolView, leftPane}) setAlpha(v, 1.0);
    setHidden(btnShare, !DataHelper::useShare());
    setHidden(btnFav, !(mediaItem_ && mediaItem_->spItem() == kItemStream));
    ui::Application::sharedApplication().setStatusBarHidden(false);
    if (auto root = view()) {
      if (toolView) root->bringSubviewToFront(toolView.get());
      if (topView) root->bringSubviewToFront(topView.get());
    }
    showControl_ = true;
  }
  // Applied in both directions: the audio-track button needs at least two tracks, and the hardware
  // button shows only while the controls do and showtranscode_ is set.
  setHidden(btnAudioTrack, trackArray->size() < 2);
  setHidden(btnSubtitle, false);
  setHidden(btnBrightness, false);
  setHidden(btnHW, !(showtranscode_ && showControl_));
  // The subtitle moves above the controls, or back, at once (also paused).
  if (subtitleLabel) placeSubtitle(subtitleLabel->text());
}

void VideoDisplayViewController::startHideTimer() {
  // After 0.3 s toggleControls runs once, flipping whichever state the controls are in at that
  // moment.
  stopHideTimer();
  hideTimer_ = schedule(0.3, false, &VideoDisplayViewController::toggleControls);
}

void VideoDisplayViewController::stopHideTimer() { stopTimer(hideTimer_); }

void VideoDisplayViewController::setInfoLabelText_autoHide(const std::string& text, bool autoHide) {
  // The label becomes fully visible again even if a fade was under way. Without autoHide it stays
  // until something else hides it.
  setAlpha(std::static_pointer_cast<ui::View>(infoLabel), 1.0);
  setText(infoLabel, text);
  if (autoHide) startInfoFadeTimer();
}

void VideoDisplayViewController::startInfoFadeTimer() {
  stopInfoFadeTimer();
  fadeTimer_ = schedule(3.0, false, &VideoDisplayViewController::FadeTimerCheck);
}

void VideoDisplayViewController::FadeTimerCheck() {
  // The timer was one-shot and has fired, so the handle is dropped instead of invalidated.
  fadeTimer_.reset();
  if (!infoLabel) return;
  ui::View::beginAnimations_context("FadeAni", nullptr);
  ui::View::setAnimationDuration(kInfoFade);
  infoLabel->setAlpha(0.0);
  ui::View::commitAnimations();
}

void VideoDisplayViewController::stopInfoFadeTimer() { stopTimer(fadeTimer_); }

// ---------------------------------------------------------- play and pause

void VideoDisplayViewController::togglePlayOrPause() {
  if (ishared_ == nullptr) return;
  // The system-player branch and the software branch are not exclusive, so both may act on one
  // press.
  if (ishared_->isusing_sysplay && avplayer_) {
    if (avplayer_->isPlaying()) {
      showPlayPicture(false);
      avplayer_->pauseAvplayer();
    } else {
      showPlayPicture(true);
      avplayer_->continueAvPlay();
    }
  }
  if (!softwareActive()) return;
  // iPlaying 2 is treated as paused and 1 as playing. Any other value leaves the decoder alone.
  if (ishared_->iPlaying == 2) {
    showPlayPicture(true);
    curDecoder_->codec_continue();
  } else if (ishared_->iPlaying == 1) {
    showPlayPicture(false);
    curDecoder_->codec_pause();
  }
}

void VideoDisplayViewController::pausePlay() {
  if (ishared_ == nullptr) return;
  // Unlike togglePlayOrPause, this acts only when the player is currently playing, so a repeated
  // remote Pause changes nothing.
  if (ishared_->isusing_sysplay && avplayer_ && avplayer_->isPlaying()) {
    showPlayPicture(false);
    avplayer_->pauseAvplayer();
  }
  if (softwareActive() && ishared_->iPlaying == 1) {
    showPlayPicture(false);
    curDecoder_->codec_pause();
  }
}

void VideoDisplayViewController::continuePlay() {
  if (ishared_ == nullptr) return;
  // Acts only when paused, the mirror of pausePlay.
  if (ishared_->isusing_sysplay && avplayer_ && !avplayer_->isPlaying()) {
    showPlayPicture(true);
    avplayer_->continueAvPlay();
  }
  if (softwareActive() && ishared_->iPlaying == 2) {
    showPlayPicture(true);
    curDecoder_->codec_continue();
  }
}

// ------------------------------------------------------------------- speed

void VideoDisplayViewController::speedUpClick() {
  // The system player gets the new rate at once. The software path is given only the stored
  // playSpeed_.
  setPlaySpeed(PlaybackSteps::speedUp(playSpeed_.load()));
  if (ishared_ != nullptr && ishared_->isusing_sysplay && avplayer_) avplayer_->setPlaybackRate(playSpeed_.load());
}

void VideoDisplayViewController::speedDownClick() {
  setPlaySpeed(PlaybackSteps::speedDown(playSpeed_.load()));
  if (ishared_ != nullptr && ishared_->isusing_sysplay && avplayer_) avplayer_->setPlaybackRate(playSpeed_.load());
}

// ------------------------------------------------------------------ volume

void VideoDisplayViewController::addVolume(float change) {
  // Kept in [0, kMaxVolume]. The system volume takes the part up to 1, and the decoder's gain is
  // never below 1. Example with engine audio: 1.1 + 0.1 gives system 1.0, gain 1.2, curVolume_ 1.2
  // and the label at 120%.
  const float v = std::clamp(curVolume_ + change, 0.0f, PlaybackSteps::kMaxVolume);
  const bool engineAudio = ishared_ != nullptr && ishared_->need_sw_audio;
  setSystemVolume(std::min(v, 1.0f));
  // Without engine audio there is no gain to raise. The volume stops at system 1.0, curVolume_
  // keeps its old value and the label reads 100%.
  if (v > 1.0f && !engineAudio) {
    setInfoLabelText_autoHide(base::stringWithFormat("%.0f%@", 100.0, "%"), true);
    return;
  }
  curVolume_ = v;
  // The gain follows every change, so lowering below a boost removes it.
  if (curDecoder_ != nullptr) curDecoder_->setVolume(std::max(v, 1.0f));
  setInfoLabelText_autoHide(base::stringWithFormat("%.0f%@", static_cast<double>(v) * 100.0, "%"), true);
}

void VideoDisplayViewController::volumeValueChanged() {
  // While isUpDown_ is set, a system-volume change does not overwrite curVolume_, which may hold a
  // boost above 1.
  if (!isUpDown_) curVolume_ = systemVolume();
}

// The volume slider on screen moved: it sets the system volume.
void VideoDisplayViewController::volumeSliderMoved() {
  // Only the system volume is set here; the resulting notification brings curVolume_ into line.
  if (volumeViewSlider) audio::OutputVolume::shared().setVolume(volumeViewSlider->value());
}

// --------------------------------------------------- brightness, channels

void VideoDisplayViewController::setPanelShown(const std::shared_ptr<ui::View>& panel, bool show) {
  if (!panel) return;
  if (show) {
    panel->setHidden(false);
    // The panel is unhidden before fading in, since a hidden view would show no animation.
    ui::View::animateWithDuration_animations(kPanelAnimation, [&] { panel->setAlpha(1.0); });
  } else {
    std::weak_ptr<ui::View> weak = panel;
    ui::View::animateWithDuration_animations_completion(
        kPanelAnimation, [&] { panel->setAlpha(0.0); },
        [weak](bool) {
          // Hidden only if still transparent, so a show started during the fade-out is not undone.
          // The weak reference lets the panel go if it is released meanwhile.
          if (auto p = weak.lock(); p && p->alpha() == 0.0) p->setHidden(true);
        });
  }
}

// Opens a hidden panel and closes a shown one. With no panel the request is dropped in
// setPanelShown.
void VideoDisplayViewController::btnBrightnessClick() { showbView(bView && bView->isHidden()); }

void VideoDisplayViewController::showbView(bool show) { setPanelShown(bView, show); }

void VideoDisplayViewController::brightnessValueChanged() {
  if (bSlider) ui::Screen::mainScreen().setBrightness(bSlider->value());
}

void VideoDisplayViewController::ChannelClick() { setPanelShown(channelView, channelView && channelView->isHidden()); }

void VideoDisplayViewController::leftChannelClick() {
  leftMute_ = !leftMute_;
  setButtonPicture(leftChannel, leftMute_ ? "leftmute.png" : "left.png");
  // The channel follows both mute flags together, so toggling one side keeps the other side's
  // state.
  if (curDecoder_ != nullptr) curDecoder_->setChannel(PlaybackSteps::channelFor(leftMute_, rightMute_));
}

void VideoDisplayViewController::rightChannelClick() {
  rightMute_ = !rightMute_;
  setButtonPicture(rightChannel, rightMute_ ? "rightmute.png" : "right.png");
  if (curDecoder_ != nullptr) curDecoder_->setChannel(PlaybackSteps::channelFor(leftMute_, rightMute_));
}

// ------------------------------------------------------- zoom and rotation

void VideoDisplayViewController::toggleZoom() {
  // isFull holds 0 or 1. Each call swaps it.
  if (eview_) eview_->setIsFull(eview_->isFull() ? 0 : 1);
  const bool full = eview_ && eview_->isFull();
  if (ishared_ != nullptr && ishared_->isusing_sysplay && avplayer_) {
    // The system player gets fill mode 2 for full screen and 1 otherwise.
    avplayer_->setFillMode(full ? 2 : 1);
  } else if (ishared_ != nullptr && ishared_->need_sw_video && ishared_->iPlaying == 2 && eview_) {
    // A paused software picture is redrawn, so the new zoom shows without waiting for a frame.
    eview_->refreshScreen();
  }
  // Cancels a pending toggle, so the controls stay as they are after the tap.
  stopHideTimer();
  updateStatusIcon();
}

void VideoDisplayViewController::updateStatusIcon() {
  const bool full = eview_ && eview_->isFull();
  if (btnZoom) btnZoom->setImage(picture(full ? "normalscreen.png" : "fullscreen.png"));
  setButtonPicture(btnRotate, lockScreen_.load() ? "rotatelocked.png" : "rotated.png");
}

void VideoDisplayViewController::btnLockClick() {
  lockScreen_ = !lockScreen_.load();
  // Locking records the device's current orientation as the previous rotation.
  if (lockScreen_.load())
    if (AppHub* hub = AppConfig::getCurrentInstance())
      hub->setPrevRotatation(static_cast<int>(ui::Device::currentDevice().orientation()));
  updateStatusIcon();
}

bool VideoDisplayViewController::shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation) {
  // A locked screen refuses every rotation. The screen-lock setting refuses only the two portrait
  // orientations. Only an accepted orientation is recorded.
  if (lockScreen_.load()) return false;
  if (DataHelper::useScreenLock() && (orientation == ui::InterfaceOrientation::Portrait ||
                                      orientation == ui::InterfaceOrientation::PortraitUpsideDown))
    return false;
  if (AppHub* hub = AppConfig::getCurrentInstance()) hub->setPrevRotatation(static_cast<int>(orientation));
  return true;
}

unsigned VideoDisplayViewController::supportedInterfaceOrientations() {
  return DataHelper::useScreenLock() ? ui::InterfaceOrientationMaskLandscape : ui::InterfaceOrientationMaskAll;
}

void VideoDisplayViewController::willRotateToInterfaceOrientation_duration(ui::InterfaceOrientation, double) {
  if (!topView) return;
  const ui::Rect f = topView->frame();
  // The top bar is placed 20 points from the top in every orientation.
  topView->setFrame(ui::Rect(f.x(), 20, f.width(), f.height()));
}

void VideoDisplayViewController::didRotateFromInterfaceOrientation(ui::InterfaceOrientation) {
  // As in toggleZoom, a paused picture is redrawn for the new size. The channel panel is realigned
  // to the HUD's x, and the system player's layer follows the drawing view's frame.
  if (ishared_ != nullptr && ishared_->iPlaying == 2 && eview_) eview_->refreshScreen();
  if (channelView && HUDView) {
    const ui::Rect f = channelView->frame();
    channelView->setFrame(ui::Rect(HUDView->frame().x(), f.y(), f.width(), f.height()));
  }
  if (avplayer_ && eview_) avplayer_->setFrame(eview_->frame());
}

// ---------------------------------------------------------------- play tick

void VideoDisplayViewController::startPlayTimer() {
  stopPlayTimer();
  // Repeats each second; each tick counts one played second in tickCount_.
  playTimer_ = schedule(1.0, true, &VideoDisplayViewController::playTimerCheck);
}

void VideoDisplayViewController::stopPlayTimer() { stopTimer(playTimer_); }

void VideoDisplayViewController::playTimerCheck() {
  if (!isVideoPlaying() || !mediaItem_) return;
  // tickCount_ grows only on ticks while playing and not seeking, so the sleep limit is measured
  // in seconds actually played.
  if (DataHelper::useSleep() && tickCount_ == DataHelper::getSleepValue()) {
    stopPlayVideoByDismissing();
    return;
  }
  MediaItem& item = *mediaItem_;
  const bool known = item.totalTime() > 0;
  // While a seek button is held or the slider pressed, the position is the
  // one being chosen, not the one playing.
  const bool choosing = (seekTimer_ && seekTimer_->isValid()) || seekStarted_;
  // Returning early also skips the tick count, so time spent choosing a position is not counted as
  // played.
  if (choosing) return;
  if (ishared_->isusing_sysplay && avplayer_ && avplayer_->isPlaying()) {
    ++tickCount_;
    if (!known || item.currentTime() < item.totalTime()) {
      // The system player's time is relative to the segment it plays, so mp4_starttime is added to
      // get the position in the whole file.
      item.setCurrentTime(mp4_starttime + static_cast<int>(avplayer_->getCurrentPlaybackTimeInSeconds()));
      updateMediaInfo();
      if (!showControl_) ui::Application::sharedApplication().setStatusBarHidden(true);
    } else {
      item.setCurrentTime(item.totalTime());
    }
    // The sound as heard: the last piece handed to the output is ahead of
    // it by everything the output holds.
    const std::optional<int64_t> heard = ishared_->need_sw_audio ? soundHeardMs() : std::nullopt;
    if (heard) {
      const double intoSegment = double(avplayer_->getCurrentPlaybackTimeInSeconds());
      const int64_t p = mp4_starttime_ms + static_cast<int64_t>(intoSegment * 1000.0);
      const int64_t a = *heard;
      if (std::llabs(p - a) > kResyncToleranceMs && a < static_cast<int64_t>(mp4_endtime) * 1000 - 2000 &&
          a > mp4_starttime_ms) {
        avplayer_->pauseAvplayer();
        avplayer_->seekTo(static_cast<double>(a - mp4_starttime_ms) / 1000.0);
        avplayer_->continueAvPlay();
      }
    }
  } else if (ishared_->iPlaying == 1) {
    if (!known || item.currentTime() < item.totalTime()) {
      const bool audioOnly = item.audioValid() && !item.videoValid();
      // Both values are in milliseconds: 83500 gives a current time of 83 seconds. Without video,
      // the audio clock is used.
      const int64_t ms = audioOnly ? ishared_->iAudioRefPts.load() : ishared_->display_pts.load();
      item.setCurrentTime(static_cast<int>(ms / 1000));
      updateMediaInfo();
    } else {
      // Once the total is reached, the position is held at the total.
      item.setCurrentTime(item.totalTime());
    }
    ++tickCount_;
  }
  // Streams show the seconds played instead of a file position. Example: 3725 ticks give "1:2:05",
  // and 125 ticks give "2:05".
  if (item.spItem() == kItemStream) {
    const int h = tickCount_ / 3600, m = tickCount_ / 60 % 60, s = tickCount_ % 60;
    setText(playedTimeLabel, h > 0 ? base::stringWithFormat("%d:%d:%02d", h, m, s)
                                   : base::stringWithFormat("%d:%02d", tickCount_ / 60, s));
  }
}

void VideoDisplayViewController::updateMediaInfo() {
  if (!mediaItem_) return;
  setText(playedTimeLabel, mediaItem_->currentLocation());
  setText(remainingTimeLabel, mediaItem_->remainLength());
  const int total = mediaItem_->totalTime();
  // The slider runs 0–1. Example: 30 of 120 seconds gives 0.25, and an unknown total gives 0.
  updatePositionWithValue(total > 0 ? static_cast<float>(mediaItem_->currentTime()) / static_cast<float>(total) : 0.0f);
}

void VideoDisplayViewController::updatePositionWithValue(float value) {
  if (positionSlider) positionSlider->setValue(value);
}

// ----------------------------------------------------------- remote control

void VideoDisplayViewController::remoteControlReceivedWithEvent(ui::Event* event) {
  if (event == nullptr) return;
  switch (event->subtype()) {
    case ui::EventSubtype::RemoteControlPlay:
      continuePlay();
      break;
    case ui::EventSubtype::RemoteControlPause:
      pausePlay();
      break;
    case ui::EventSubtype::RemoteControlTogglePlayPause:
      togglePlayOrPause();
      break;
    case ui::EventSubtype::RemoteControlNextTrack:
      // Next and previous act as if the matching seek button had been released, passing that
      // button as the sender.
      SeekEnd(forwardBtn.get());
      break;
    case ui::EventSubtype::RemoteControlPreviousTrack:
      SeekEnd(backwardBtn.get());
      break;
    default:
      break;
  }
}
