#include "player/VideoDisplayViewController.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "app/AppConfig.h"
#include "app/AppHub.h"
#include "app/DataHelper.h"
#include "app/MenuDestinations.h"
#include "engine/AvClock.h"
#include "engine/AvDecoderLib.h"
#include "engine/TAVDecoderContext.h"
#include "engine/ThreadVideo.h"
#include "engine/TAVDecoderShared.h"
#include "library/MediaItem.h"
#include "network/ResourceObject.h"
#include "platform/audio/OutputVolume.h"
#include "platform/base/Bundle.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/Path.h"
#include "platform/base/PlayClock.h"
#include "platform/base/FileManager.h"
#include "platform/base/Format.h"
#include "platform/base/Logger.h"
#include "platform/base/RunLoop.h"
#include "platform/base/Timer.h"
#include "platform/base/UrlText.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Device.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutLoader.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/Window.h"
#include "player/ControlView.h"
#include "player/NowPlayingPublisher.h"
#include "player/PlaybackSteps.h"
#include "player/PlayerSharing.h"
#include "player/SelectorViewController.h"
#include "player/StHelper.h"
#include "player/SubtitleLabel.h"
#include "player/StreamPlay.h"
#include "player/VideoDisplayDelegate.h"

namespace {

constexpr double kPanelAnimation = 0.3;
constexpr double kInfoFade = 1.0;
constexpr int kResyncToleranceMs = 500;
// How often a remuxed segment's first picture looks whether the engine's
// sound has reached it, and how long it waits for that sound at most.
// The engine takes its time to open and fill its output (which may hold
// seconds of a low-rate sound); a play without sound does not hold it.
constexpr double kSoundStartPoll = 0.01;
constexpr auto kSoundStartLimit = std::chrono::seconds(10);
// The sound already past the first picture by more than this when both can
// start: the picture is moved on to where the sound is.
constexpr int64_t kSoundStartSlackMs = 20;

std::string L(const std::string& key) { return base::Bundle::main().localizedString(key); }

std::shared_ptr<ui::Image> picture(const char* name) { return ui::Image::imageNamed(name); }

void setButtonPicture(const std::shared_ptr<ui::Button>& button, const char* name) {
  if (button) button->setImage_forState(picture(name), ui::ControlStateNormal);
}

void setText(const std::shared_ptr<ui::Label>& label, const std::string& text) {
  if (label) label->setText(text);
}

void setAlpha(const std::shared_ptr<ui::View>& view, double alpha) {
  if (view) view->setAlpha(alpha);
}

void setHidden(const std::shared_ptr<ui::View>& view, bool hidden) {
  if (view) view->setHidden(hidden);
}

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

void stopTimer(std::shared_ptr<base::Timer>& timer) {
  if (timer && timer->isValid()) timer->invalidate();
  timer.reset();
}

bool isAddress(const std::string& path) { return path.find("://") != std::string::npos; }

// Registers the views the layout names that the toolkit does not know.
void registerLayoutClasses() {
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
  registerLayoutClasses();
  declareOutlets();
  declareActions();
  declareSubtitleOutlets();
  declareSubtitleActions();
}

VideoDisplayViewController::~VideoDisplayViewController() {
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
  decoderKeep_ = hub ? hub->avDecoder() : nullptr;
  curDecoder_ = decoderKeep_.get();
  if (curDecoder_ != nullptr) {
    curDecoder_->setVideoParent(this);
    ishared_ = curDecoder_->get_shareinfo();
  }
  if (AppHub* hub = AppConfig::getCurrentInstance()) {
    auto self = std::static_pointer_cast<VideoDisplayViewController>(shared_from_this());
    hub->setVideoController(self);
    hub->setPlayerScreen(self);
  }
  glReady_ = eview_ && eview_->Opengl_Init_Context();
  ui::Application::sharedApplication().beginReceivingRemoteControlEvents();
  becomeFirstResponder();
  observeSystemVolume();
  setAlpha(infoLabel, 1.0);
  styleSliders();
  // Room to hit the transport buttons: twice the play button's size.
  if (playOrPauseButton) {
    const ui::Rect f = playOrPauseButton->frame();
    const ui::Rect b(0, 0, f.width() * 2, f.height() * 2);
    for (const auto& button : {playOrPauseButton, forwardBtn, backwardBtn})
      if (button) button->setBounds(b);
  }
  setAlpha(bView, 0.0);
}

void VideoDisplayViewController::styleSliders() {
  auto style = [](const std::shared_ptr<ui::Slider>& slider) {
    if (!slider) return;
    slider->setMinimumTrackImage_forState(picture("bluebar.png"), ui::ControlStateNormal);
    slider->setMaximumTrackImage_forState(picture("whitebar.png"), ui::ControlStateNormal);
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
      positionSlider->setFrame(ui::Rect(f.x(), 8, f.width(), f.height()));
    }
    std::weak_ptr<ui::Slider> weakSlider = positionSlider;
    auto tap = std::make_shared<ui::TapGestureRecognizer>([this, weakSlider](ui::GestureRecognizer& g) {
      if (auto slider = weakSlider.lock()) sliderTapped(static_cast<float>(g.locationInView(slider.get()).x));
    });
    tap->setCancelsTouchesInView(false);
    positionSlider->addGestureRecognizer(tap);
  }
  if (bSlider) {
    // Vertical: turned a quarter to the left, at the panel's left edge.
    const ui::Rect f = bSlider->frame();
    bSlider->setTransform(ui::AffineTransform::rotation(-M_PI / 2));
    bSlider->setCenter(ui::Point(8 + f.height() / 2, f.width() / 2));
  }
}

void VideoDisplayViewController::viewDidUnload() {
  if (eview_) eview_->Opengl_Release_Context();
}

void VideoDisplayViewController::viewDidAppear(bool animated) {
  ui::ViewController::viewDidAppear(animated);
  ui::Application::sharedApplication().beginReceivingRemoteControlEvents();
  becomeFirstResponder();
}

// ------------------------------------------------------------------ helpers

VideoDisplayViewController::Clock VideoDisplayViewController::now() const {
  base::RunLoop* loop = base::RunLoop::main();
  return loop != nullptr ? loop->now() : Clock{0};
}

bool VideoDisplayViewController::withinOneSecond(Clock since) const { return now() - since < std::chrono::seconds(1); }

std::shared_ptr<base::Timer> VideoDisplayViewController::schedule(double seconds, bool repeats,
                                                                  void (VideoDisplayViewController::*fn)()) {
  base::RunLoop* loop = base::RunLoop::main();
  if (loop == nullptr) return nullptr;
  std::weak_ptr<int> alive = alive_;
  return loop->scheduleTimer(Clock(static_cast<int64_t>(seconds * 1e6)), repeats, [this, alive, fn](base::Timer&) {
    if (!alive.expired()) (this->*fn)();
  });
}

bool VideoDisplayViewController::softwareActive() const {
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
  setText(speedLabel, base::stringWithFormat("%.02fX", speed));
}

void VideoDisplayViewController::showPlayPicture(bool playing) {
  setButtonPicture(playOrPauseButton, playing ? "HUDPause.png" : "HUDPlay.png");
  NowPlayingPublisher::playStateChanged(*this, playing);
}

void VideoDisplayViewController::setLoadingShown(bool shown) {
  loadingHidden_ = !shown;
  if (!loadingView) return;
  loadingView->setHidden(!shown);
  if (shown)
    loadingView->startAnimating();
  else
    loadingView->stopAnimating();
}

std::string VideoDisplayViewController::systemPlayerUrlFor(const std::string& path) {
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
  if (volumeViewSlider) volumeViewSlider->setValue(volume);
  volumeValueChanged();
}

void VideoDisplayViewController::setIdleTimerDisabled(bool disabled) {
  ui::Application::sharedApplication().setIdleTimerDisabled(disabled);
}

// ------------------------------------------------------------ starting a play

void VideoDisplayViewController::StartPlayvideoUsingTimer(std::shared_ptr<MediaItem> item) {
  setMediaItem(std::move(item));
  if (!isViewLoaded()) view();
  PlayVideoInit();
  stopTimer(startTimer_);
  startTimer_ = schedule(0.5, false, &VideoDisplayViewController::PlayVideoTimerCheck);
}

void VideoDisplayViewController::PlayVideoTimerCheck() {
  startTimer_.reset();
  StartPlayVideo();
}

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
  if (mediaItem_ && !DataHelper::useRemember()) mediaItem_->setCurrentTime(0);
  SeekfinishTime = defaultFinishTime = now();
  AppHub* hub = AppConfig::getCurrentInstance();
  if (hub) hub->setPrevRotatation(static_cast<int>(ui::Device::currentDevice().orientation()));
  if (DataHelper::useScreenLock()) {
    placeChannelPanel(AppConfig::isPad() ? 30 : 50);
    const auto o = app.statusBarOrientation();
    if (o == ui::InterfaceOrientation::Portrait || o == ui::InterfaceOrientation::PortraitUpsideDown)
      app.setStatusBarOrientation(ui::InterfaceOrientation::LandscapeRight);
  }
}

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
    btnLoadSubtitle->setTitleColor_forState(ui::Color::blackColor(), ui::ControlStateNormal);
    btnLoadSubtitle->setBackgroundColor(ui::Color::colorWithWhite_alpha(0.6, 1.0));
    btnLoadSubtitle->layer().setCornerRadius(3.0);
    btnLoadSubtitle->setTitle_forState(L("TxtLoadSubtitle"), ui::ControlStateNormal);
  }
}

void VideoDisplayViewController::StartPlayVideo() {
  if (!mediaItem_ || curDecoder_ == nullptr || ishared_ == nullptr) return;
  isTVOutting_ = false;
  if (eview_) eview_->Opengl_Clear_Screen();
  styleButtons();
  showPlayPicture(true);
  prepareSubtitlesForPlay();
  updateMediaInfo();

  MediaItem& item = *mediaItem_;
  curDecoder_->setVideoParent(this);
  AppHub::previewItem(*curDecoder_, item);
  if (!item.videoValid() && !item.audioValid()) {
    endPlayback();
    return;
  }
  setHidden(audioImage, !(item.audioValid() && !item.videoValid()));
  chooseDecodePath();
  if (!glReady_ && ishared_->need_sw_video && !ishared_->needtrancode) {
    // No picture without the video view: the sound still plays.
    ishared_->need_sw_video = 0;
    setHidden(audioImage, false);
    auto alert = ui::AlertView::initWithTitle_message_delegate_cancelButtonTitle_otherButtonTitles(
        "", L("TxtVideoUnavailable"), nullptr, L("TxtOK"), {});
    alert->show();
  }
  if (!softwareActive() && !ishared_->isusing_sysplay && !ishared_->needtrancode) {
    finishUnplayable("TxtNothingToPlay");
    return;
  }
  if (item.totalTime() > 0 && item.currentTime() >= item.totalTime()) item.setCurrentTime(0);
  // Opened after the position is settled, so the cues start where the play does.
  resetSubtitle();
  if (sh_ && sh_->hasST()) ishared_->need_sw_subtitle = 0;
  if (subtitleLabel) subtitleLabel->setText("");
  curVolume_ = systemVolume();
  curDecoder_->setVolume(std::max(curVolume_, 1.0f));
  if (btnHW && ishared_->need_sw_video) btnHW->setTitle_forState("SW", ui::ControlStateNormal);
  First_Transcode = 1;

  if (ishared_->needtrancode) {
    if (btnHW) btnHW->setTitle_forState("HW", ui::ControlStateNormal);
    mp4_starttime = item.currentTime();
    mp4_endtime = mp4_starttime + kSegmentSeconds;
    StartPlayVideoTranCode();
    return;
  }
  mp4_starttime_ms = 0;
  mp4_starttime = 0;
  mp4_endtime = item.totalTime();
  if (softwareActive()) startSoftwareEngine();
  if (ishared_->isusing_sysplay) {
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

void VideoDisplayViewController::chooseDecodePath() {
  MediaItem& item = *mediaItem_;
  TAVDecoderShared& sh = *ishared_;
  const bool useIpod = DataHelper::useIpod();
  const auto& streams = curDecoder_->FileStreamInfo();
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

void VideoDisplayViewController::startSoftwareEngine(int startMs) {
  stopInfoFadeTimer();
  setAlpha(infoLabel, 0.0);
  if (ishared_->need_sw_video) setHidden(eview_, false);
  noteScreenRefresh();
  PlayRequest request = AppHub::playRequestFor(*mediaItem_);
  request.startMs = startMs;
  curDecoder_->codec_init(this, std::move(request));
  // A new play starts with both channels on: a restart keeps the mutes the
  // buttons show.
  curDecoder_->setChannel(PlaybackSteps::channelFor(leftMute_, rightMute_));
  setLoadingShown(false);
}

void VideoDisplayViewController::noteScreenRefresh() {
  const ui::Window* window = isViewLoaded() ? view()->window() : nullptr;
  const ui::Screen* screen = window != nullptr ? window->screen() : nullptr;
  screenRefreshHz_ = (screen != nullptr ? *screen : ui::Screen::mainScreen()).maximumFramesPerSecond();
}

void VideoDisplayViewController::startPlaybackTicks() {
  tickCount_ = 0;
  startPlayTimer();
  startSubtitleTimer();
}

void VideoDisplayViewController::activateTVOut(bool systemPlayer) {
  AppHub* hub = AppConfig::getCurrentInstance();
  if (hub == nullptr) return;
  std::shared_ptr<ui::View> view =
      systemPlayer ? std::static_pointer_cast<ui::View>(avplayer_) : std::static_pointer_cast<ui::View>(eview_);
  if (view) isTVOutting_ = hub->activateTVOut_withDefault(view, systemPlayer);
}

void VideoDisplayViewController::finishUnplayable(const std::string& messageKey, const std::string& title) {
  auto alert = ui::AlertView::initWithTitle_message_delegate_cancelButtonTitle_otherButtonTitles(
      title, L(messageKey), nullptr, L("TxtOK"), {});
  alert->show();
  setLoadingShown(false);
  endPlayback();
}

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
  base::FileManager::defaultManager().removeItem(out);
  if (item.totalTime() > 0 && mp4_starttime >= item.totalTime()) {
    stopPlayVideoByDismissing();
    return;
  }
  setInfoLabelText_autoHide(L("TxtSwitchingDecode"), false);
  const std::string in = item.mediaPath().value_or("");
  const int64_t firstMs = curDecoder_->TransCode_to_mp4_endtime_inname_outname_wantvideo_wantaudio(
      mp4_starttime, mp4_starttime + kSegmentSeconds, in.c_str(), out.c_str(), item.videoIndex(), item.audioIndex());
  setText(infoLabel, "");
  if (firstMs < 0) {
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
    StartDefaultPlayer_starttime(systemPlayerUrlFor(out), -1);
  } else {
    if (softwareActive()) curDecoder_->codec_start(mp4_starttime_ms);
    if (avplayer_) avplayer_->resetAndPlay(systemPlayerUrlFor(out));
  }
  if (softwareActive() && ishared_->need_sw_audio) holdPictureForSound(mp4_starttime_ms);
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
  avplayer_->setPlaysWhenReady(false);
  avplayer_->setPlaybackRate(0.0f);
  soundTargetMs_ = atMs;
  soundWaitSince_ = now();
  stopTimer(soundStartTimer_);
  soundStartTimer_ = schedule(kSoundStartPoll, true, &VideoDisplayViewController::soundStartCheck);
}

void VideoDisplayViewController::soundStartCheck() {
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
  avplayer_->setPlaybackRate(playSpeed_.load());
}

std::optional<int64_t> VideoDisplayViewController::soundHeardMs() const {
  if (curDecoder_ == nullptr || ishared_ == nullptr || ishared_->AudioStartPlay == 0) return std::nullopt;
  const PlayRequest& play = curDecoder_->playRequest();
  const base::PlayClock& clock = play.playClock ? *play.playClock : base::PlayClock::real();
  return av_clock_ms(ishared_, clock.nowMs());
}

void VideoDisplayViewController::StartDefaultPlayer_starttime(const std::string& url, int starttime) {
  StopDefaultPlayer();
  const ui::Rect frame = eview_ ? eview_->frame() : view()->bounds();
  avplayer_ = std::make_shared<AVPlayerView>(frame);
  avplayer_->setDel(this);
  avplayer_->setUrl(url);
  avplayer_->initAndPlay();
  avplayer_->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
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
  stopTimer(soundStartTimer_);
  if (!avplayer_) return;
  avplayer_->setDel(nullptr);
  avplayer_->stopPlay();
  avplayer_->removeFromSuperview();
  avplayer_.reset();
}

void VideoDisplayViewController::AvPlayerPlaybackDidFinish() {
  if (withinOneSecond(defaultFinishTime)) return;
  defaultFinishTime = now();
  stopSubtitleTimer();
  if (!mediaItem_) return;
  MediaItem& item = *mediaItem_;
  if (item.ishw()) {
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
  const std::string name = itemDisplayName(*mediaItem_);
  static const base::Logger log("player/screen");
  log.warn("the system player cannot play %s", name.c_str());
  stopSubtitleTimer();
  isReInit_ = false;
  StopDefaultPlayer();
  if (softwareActive()) stopEngine();
  finishUnplayable("TxtSystemPlayerFailed", name);
}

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
  if (ishared_ != nullptr && ishared_->iPlayedToEnd && mediaItem_) {
    mediaItem_->setCurrentTime(0);
    // A cut file ended well before the length its container declared:
    // its length is what was played, so its record says it was played whole.
    if (const uint32_t realMs = ishared_->iRealDuration; realMs > 0)
      mediaItem_->setTotalTime(std::max(1, static_cast<int>((realMs + 500) / 1000)));
  }
  endPlayback();
}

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
  if (endReported_) return;
  endReported_ = true;
  // Played to the end only once the last picture or sound was presented:
  // the demuxer's end of input comes seconds before it.
  const bool playedToEnd = ishared_ != nullptr && ishared_->iPlayedToEnd != 0;
  if (videoDelegate_ != nullptr) videoDelegate_->playEnded(playedToEnd);
}

void VideoDisplayViewController::restartPlayback() {
  isReInit_ = true;
  if (ishared_->isusing_sysplay) StopDefaultPlayer();
  if (softwareActive()) stopEngine();
  StartPlayVideo();
}

bool VideoDisplayViewController::isVideoPlaying() const {
  if (ishared_ != nullptr && ishared_->iPlaying == 1) return true;
  return avplayer_ && avplayer_->isPlaying();
}

// ------------------------------------------------------------ decode switch

void VideoDisplayViewController::btnHWClick() {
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
  if (!eview_) return;
  eview_->setBackingWidth(width);
  eview_->setBackingHeight(height);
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
  setHidden(btnAudioTrack, trackArray->size() < 2);
  setHidden(btnSubtitle, false);
  setHidden(btnBrightness, false);
  setHidden(btnHW, !(showtranscode_ && showControl_));
  // The subtitle moves above the controls, or back, at once (also paused).
  if (subtitleLabel) placeSubtitle(subtitleLabel->text());
}

void VideoDisplayViewController::startHideTimer() {
  stopHideTimer();
  hideTimer_ = schedule(0.3, false, &VideoDisplayViewController::toggleControls);
}

void VideoDisplayViewController::stopHideTimer() { stopTimer(hideTimer_); }

void VideoDisplayViewController::setInfoLabelText_autoHide(const std::string& text, bool autoHide) {
  setAlpha(std::static_pointer_cast<ui::View>(infoLabel), 1.0);
  setText(infoLabel, text);
  if (autoHide) startInfoFadeTimer();
}

void VideoDisplayViewController::startInfoFadeTimer() {
  stopInfoFadeTimer();
  fadeTimer_ = schedule(3.0, false, &VideoDisplayViewController::FadeTimerCheck);
}

void VideoDisplayViewController::FadeTimerCheck() {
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
  setPlaySpeed(PlaybackSteps::speedUp(playSpeed_.load()));
  if (ishared_ != nullptr && ishared_->isusing_sysplay && avplayer_) avplayer_->setPlaybackRate(playSpeed_.load());
}

void VideoDisplayViewController::speedDownClick() {
  setPlaySpeed(PlaybackSteps::speedDown(playSpeed_.load()));
  if (ishared_ != nullptr && ishared_->isusing_sysplay && avplayer_) avplayer_->setPlaybackRate(playSpeed_.load());
}

// ------------------------------------------------------------------ volume

void VideoDisplayViewController::addVolume(float change) {
  const float v = std::clamp(curVolume_ + change, 0.0f, PlaybackSteps::kMaxVolume);
  const bool engineAudio = ishared_ != nullptr && ishared_->need_sw_audio;
  setSystemVolume(std::min(v, 1.0f));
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
  if (!isUpDown_) curVolume_ = systemVolume();
}

// The volume slider on screen moved: it sets the system volume.
void VideoDisplayViewController::volumeSliderMoved() {
  if (volumeViewSlider) audio::OutputVolume::shared().setVolume(volumeViewSlider->value());
}

// --------------------------------------------------- brightness, channels

void VideoDisplayViewController::setPanelShown(const std::shared_ptr<ui::View>& panel, bool show) {
  if (!panel) return;
  if (show) {
    panel->setHidden(false);
    ui::View::animateWithDuration_animations(kPanelAnimation, [&] { panel->setAlpha(1.0); });
  } else {
    std::weak_ptr<ui::View> weak = panel;
    ui::View::animateWithDuration_animations_completion(
        kPanelAnimation, [&] { panel->setAlpha(0.0); },
        [weak](bool) {
          if (auto p = weak.lock(); p && p->alpha() == 0.0) p->setHidden(true);
        });
  }
}

void VideoDisplayViewController::btnBrightnessClick() { showbView(bView && bView->isHidden()); }

void VideoDisplayViewController::showbView(bool show) { setPanelShown(bView, show); }

void VideoDisplayViewController::brightnessValueChanged() {
  if (bSlider) ui::Screen::mainScreen().setBrightness(bSlider->value());
}

void VideoDisplayViewController::ChannelClick() { setPanelShown(channelView, channelView && channelView->isHidden()); }

void VideoDisplayViewController::leftChannelClick() {
  leftMute_ = !leftMute_;
  setButtonPicture(leftChannel, leftMute_ ? "leftmute.png" : "left.png");
  if (curDecoder_ != nullptr) curDecoder_->setChannel(PlaybackSteps::channelFor(leftMute_, rightMute_));
}

void VideoDisplayViewController::rightChannelClick() {
  rightMute_ = !rightMute_;
  setButtonPicture(rightChannel, rightMute_ ? "rightmute.png" : "right.png");
  if (curDecoder_ != nullptr) curDecoder_->setChannel(PlaybackSteps::channelFor(leftMute_, rightMute_));
}

// ------------------------------------------------------- zoom and rotation

void VideoDisplayViewController::toggleZoom() {
  if (eview_) eview_->setIsFull(eview_->isFull() ? 0 : 1);
  const bool full = eview_ && eview_->isFull();
  if (ishared_ != nullptr && ishared_->isusing_sysplay && avplayer_) {
    avplayer_->setFillMode(full ? 2 : 1);
  } else if (ishared_ != nullptr && ishared_->need_sw_video && ishared_->iPlaying == 2 && eview_) {
    eview_->refreshScreen();
  }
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
  if (lockScreen_.load())
    if (AppHub* hub = AppConfig::getCurrentInstance())
      hub->setPrevRotatation(static_cast<int>(ui::Device::currentDevice().orientation()));
  updateStatusIcon();
}

bool VideoDisplayViewController::shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation) {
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
  topView->setFrame(ui::Rect(f.x(), 20, f.width(), f.height()));
}

void VideoDisplayViewController::didRotateFromInterfaceOrientation(ui::InterfaceOrientation) {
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
  playTimer_ = schedule(1.0, true, &VideoDisplayViewController::playTimerCheck);
}

void VideoDisplayViewController::stopPlayTimer() { stopTimer(playTimer_); }

void VideoDisplayViewController::playTimerCheck() {
  if (!isVideoPlaying() || !mediaItem_) return;
  if (DataHelper::useSleep() && tickCount_ == DataHelper::getSleepValue()) {
    stopPlayVideoByDismissing();
    return;
  }
  MediaItem& item = *mediaItem_;
  const bool known = item.totalTime() > 0;
  // While a seek button is held or the slider pressed, the position is the
  // one being chosen, not the one playing.
  const bool choosing = (seekTimer_ && seekTimer_->isValid()) || seekStarted_;
  if (choosing) return;
  if (ishared_->isusing_sysplay && avplayer_ && avplayer_->isPlaying()) {
    ++tickCount_;
    if (!known || item.currentTime() < item.totalTime()) {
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
      const int64_t ms = audioOnly ? ishared_->iAudioRefPts.load() : ishared_->display_pts.load();
      item.setCurrentTime(static_cast<int>(ms / 1000));
      updateMediaInfo();
    } else {
      item.setCurrentTime(item.totalTime());
    }
    ++tickCount_;
  }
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
      SeekEnd(forwardBtn.get());
      break;
    case ui::EventSubtype::RemoteControlPreviousTrack:
      SeekEnd(backwardBtn.get());
      break;
    default:
      break;
  }
}

// ----------------------------------------------------------------- seeking

namespace {
bool isStream(const std::shared_ptr<MediaItem>& item) { return !item || item->spItem() == kItemStream; }
}  // namespace

void VideoDisplayViewController::positionStart() {
  if (isStream(mediaItem_) || ishared_ == nullptr) return;
  if (softwareActive()) {
    seekStarted_ = true;
    curDecoder_->codec_seek_prepare();
  }
  if (ishared_->isusing_sysplay && avplayer_) avplayer_->pauseAvplayer();
}

void VideoDisplayViewController::positionEnd() {
  if (isStream(mediaItem_) || ishared_ == nullptr) return;
  if (withinOneSecond(SeekfinishTime)) return;
  SeekfinishTime = now();
  const float value = positionSlider ? positionSlider->value() : 0.0f;
  mediaItem_->setCurrentTime(static_cast<int>(value * static_cast<float>(mediaItem_->totalTime())));
  if (softwareActive()) seekStarted_ = false;
  applyPosition();
}

void VideoDisplayViewController::sliderTapped(float x) {
  if (!positionSlider || positionSlider->isHighlighted()) return;
  const double width = positionSlider->bounds().width();
  if (width <= 0) return;
  const float lo = positionSlider->minimumValue(), hi = positionSlider->maximumValue();
  positionSlider->setValue_animated(lo + static_cast<float>(x / width) * (hi - lo), true);
  positionEnd();
}

void VideoDisplayViewController::SeekStart(ui::Control* sender) {
  if (isStream(mediaItem_) || ishared_ == nullptr) return;
  isForward_ = sender != nullptr && sender == forwardBtn.get();
  if (softwareActive()) curDecoder_->codec_seek_prepare();
  if (ishared_->isusing_sysplay && avplayer_) avplayer_->pauseAvplayer();
  stopTimer(seekTimer_);
  seekTimer_ = schedule(0.5, true, &VideoDisplayViewController::SeekTimerCheck);
}

void VideoDisplayViewController::SeekTimerCheck() {
  if (!seekTimer_ || !seekTimer_->isValid() || !mediaItem_) return;
  const int step = DataHelper::getStepValue();
  mediaItem_->setCurrentTime(
      PlaybackSteps::steppedPosition(mediaItem_->currentTime(), isForward_ ? step : -step, mediaItem_->totalTime()));
  updateMediaInfo();
}

void VideoDisplayViewController::SeekEnd(ui::Control* sender) {
  if (isStream(mediaItem_) || ishared_ == nullptr) return;
  SeekfinishTime = now();
  const int step = DataHelper::getStepValue();
  const bool forward = sender != nullptr && sender == forwardBtn.get();
  mediaItem_->setCurrentTime(
      PlaybackSteps::steppedPosition(mediaItem_->currentTime(), forward ? step : -step, mediaItem_->totalTime()));
  stopTimer(seekTimer_);
  applyPosition();
  updateMediaInfo();
  if (softwareActive()) showPlayPicture(true);
}

void VideoDisplayViewController::startSeeking() {
  if (isStream(mediaItem_) || ishared_ == nullptr) return;
  if (softwareActive()) curDecoder_->codec_seek_prepare();
  if (ishared_->isusing_sysplay && avplayer_) avplayer_->pauseAvplayer();
}

void VideoDisplayViewController::forwardByValue(float value) {
  if (isStream(mediaItem_)) return;
  isForward_ = value > 0;
  mediaItem_->setCurrentTime(
      PlaybackSteps::steppedPosition(mediaItem_->currentTime(), static_cast<int>(value), mediaItem_->totalTime()));
  setInfoLabelText_autoHide(mediaItem_->currentLocation(), true);
  const int total = mediaItem_->totalTime();
  updatePositionWithValue(total > 0 ? static_cast<float>(mediaItem_->currentTime()) / static_cast<float>(total) : 0.0f);
}

void VideoDisplayViewController::startPlayAfterForward() {
  if (isStream(mediaItem_) || ishared_ == nullptr) return;
  if (withinOneSecond(SeekfinishTime)) return;
  SeekfinishTime = now();
  applyPosition();
  if (softwareActive()) showPlayPicture(true);
}

void VideoDisplayViewController::applyPosition() {
  const int position = mediaItem_->currentTime();
  if (ishared_->needtrancode && (position < mp4_starttime || position > mp4_endtime - 2)) {
    restartPlayback();
    return;
  }
  if (softwareActive()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    curDecoder_->codec_start(position * 1000);
  }
  if (ishared_->needtrancode && avplayer_ && softwareActive() && ishared_->need_sw_audio) {
    // Within the segment: the picture goes to the position on the
    // segment's own timeline and waits there for the sound.
    const int64_t intoMs = std::clamp<int64_t>(int64_t(position) * 1000 - mp4_starttime_ms, 0,
                                               int64_t(mp4_endtime) * 1000 - mp4_starttime_ms);
    avplayer_->seekTo(static_cast<double>(intoMs) / 1000.0);
    holdPictureForSound(mp4_starttime_ms + intoMs);
  } else if (ishared_->isusing_sysplay && avplayer_) {
    int offset = position - mp4_starttime;
    if (position < mp4_starttime) offset = 0;
    if (position > mp4_endtime) offset = mp4_endtime - mp4_starttime;
    avplayer_->seekTo(offset);
    avplayer_->continueAvPlay();
    // A seek that was not preceded by a press (a remote "next") has no
    // saved rate to go back to: play at the screen's speed.
    if (!avplayer_->isPlaying()) avplayer_->setPlaybackRate(playSpeed_.load());
  }
  resetSubtitle();
}

void VideoDisplayViewController::resetSubtitle() {
  embeddedCues_.clear();  // cues read before a seek are not due after it
  if (!DataHelper::useSubtitle() || !mediaItem_) return;
  sh_ = std::make_unique<StHelper>();
  sh_->setStEncoding(mediaItem_->encoding().value_or("Auto"));
  const int startMs = mediaItem_->currentTime() * 1000;
  if (externalSubtitle) {
    sh_->initSubtitleDirectly_withTime(externalSubtitle, startMs);
    return;
  }
  const std::string name = mediaItem_->itemName().value_or(mediaItem_->mediaPath().value_or(""));
  sh_->initSubTitle_withTime(name, startMs);
}

// ------------------------------------------------ subtitles and track choice

namespace {

// Packets taken in one subtitle tick at most: a burst of cues due together
// is taken at once, a flood cannot hold the main thread.
constexpr int kSubtitlePacketsPerTick = 8;
constexpr double kSubtitleTick = 0.1;
constexpr float kSubtitleDelayStep = 0.5f;
// Rows of the audio chooser are this high, plus room for its title.
constexpr double kChooserRowHeight = 30;
constexpr double kChooserHeaderRoom = 50;

VideoDisplayViewController::SubtitlePickerFactory& subtitlePickerFactory() {
  static VideoDisplayViewController::SubtitlePickerFactory factory;
  return factory;
}

}  // namespace

void VideoDisplayViewController::setSubtitlePickerFactory(SubtitlePickerFactory factory) {
  subtitlePickerFactory() = std::move(factory);
}

void VideoDisplayViewController::declareSubtitleOutlets() {
  outlet("subtitleView", subtitleView);
  outlet("selectorView", selectorView);
  outlet("subtitleTrackView", subtitleTrackView);
  outlet("txtSubtitleDelay", txtSubtitleDelay);
  outlet("lbSubtitleDelay", lbSubtitleDelay);
  outlet("btnSubtitleIncreaseDelay", btnSubtitleIncreaseDelay);
  outlet("btnSubtitleDecreaseDelay", btnSubtitleDecreaseDelay);
  outlet("btnCloseSubtitle", btnCloseSubtitle);
}

void VideoDisplayViewController::declareSubtitleActions() {
  auto on = [this](const char* name, void (VideoDisplayViewController::*fn)()) {
    action(name, [this, fn](ui::Control*, ui::Event*) { (this->*fn)(); });
  };
  on("btnAudioClick:", &VideoDisplayViewController::btnAudioClick);
  on("btnSubtitleClick:", &VideoDisplayViewController::btnSubtitleClick);
  on("btnSubtitleIncreaseDown:", &VideoDisplayViewController::btnSubtitleIncreaseDown);
  on("btnSubtitleIncreaseUp:", &VideoDisplayViewController::btnSubtitleIncreaseUp);
  on("btnSubtitleDecreaseDown:", &VideoDisplayViewController::btnSubtitleDecreaseDown);
  on("btnSubtitleDecreaseUp:", &VideoDisplayViewController::btnSubtitleDecreaseUp);
  on("btnCloseSubtitleClick:", &VideoDisplayViewController::btnCloseSubtitleClick);
  on("btnLoadSubtitleClick:", &VideoDisplayViewController::btnLoadSubtitleClick);
  on("textFieldDone:", &VideoDisplayViewController::textFieldDone);
}

// Each play: the cues of the last one go, the style is read again.
void VideoDisplayViewController::prepareSubtitlesForPlay() {
  style_ = SubtitleStyle::fromSettings();
  embeddedCues_.clear();
  if (txtSubtitleDelay && mediaItem_)
    txtSubtitleDelay->setText(base::stringWithFormat("%f", static_cast<double>(mediaItem_->subtitleDelay())));
  hideTrackChooser();
}

void VideoDisplayViewController::makeTrackChoosers() {
  auto make = [this](const std::shared_ptr<std::vector<std::string>>& rows, bool subtitle,
                     const std::shared_ptr<ui::View>& container) {
    auto chooser = std::make_shared<SelectorViewController>();
    chooser->setSelectorParent(this);
    chooser->setSelectorArray(rows);
    chooser->setUseNoneOption(subtitle);
    chooser->setIsSubtitle(subtitle);
    if (container) {
      container->addSubview(chooser->view());
      chooser->adjustFrameSize(container->bounds().size);
    }
    return chooser;
  };
  if (!selectorViewController_track) selectorViewController_track = make(trackArray, false, selectorView);
  if (!selectorViewController_Subtitle) selectorViewController_Subtitle = make(subtitleArray, true, subtitleTrackView);
  hideTrackChooser();
  setHidden(subtitleView, true);
  if (txtSubtitleDelay) txtSubtitleDelay->setDelegate(this);
}

// The audio chooser and its box: a box left shown without its list would
// sit over the video as an empty dark panel.
void VideoDisplayViewController::hideTrackChooser() {
  if (selectorViewController_track) setHidden(selectorViewController_track->view(), true);
  if (!selectorView) return;
  selectorView->setUserInteractionEnabled(false);
  selectorView->setHidden(true);
}

void VideoDisplayViewController::startSubtitleTimer() {
  stopSubtitleTimer();
  if (mediaItem_ && mediaItem_->spItem() == kItemStream) return;  // streams show no subtitles
  subtitleTimer_ = schedule(kSubtitleTick, true, &VideoDisplayViewController::subtitleTimerCheck);
}

void VideoDisplayViewController::subtitleTimerCheck() { drawSubtitle(); }

void VideoDisplayViewController::stopSubtitleTimer() { stopTimer(subtitleTimer_); }

int64_t VideoDisplayViewController::subtitleTime() const {
  double ms = 0;
  if (ishared_->isusing_sysplay && avplayer_)
    ms = mp4_starttime_ms + avplayer_->getCurrentPlaybackTimeInSeconds() * 1000.0;
  else
    ms = static_cast<double>(ishared_->display_pts.load());
  int64_t t = static_cast<int64_t>(ms + static_cast<double>(mediaItem_->subtitleDelay()) * 1000.0);
  const int64_t total = static_cast<int64_t>(mediaItem_->totalTime()) * 1000;
  if (total > 0 && t > total) t = total - 3000;
  return std::max<int64_t>(t, 0);
}

void VideoDisplayViewController::drawSubtitle() {
  if (!mediaItem_ || ishared_ == nullptr || !isVideoPlaying()) return;
  const int64_t t = subtitleTime();
  if (sh_ && sh_->hasST()) {
    std::string cue;
    sh_->getMatchedSubTitle_toSt(t, cue);
    stContent = SubtitlePacketParser::normalisedLines(cue);
  } else if (externalSubtitle || mediaItem_->subtitleIndex() < 0) {
    stContent.clear();
  } else {
    std::optional<std::string> text = embeddedSubtitleText(t);
    if (!text) return;  // nothing to read yet: the label stays
    stContent = std::move(*text);
  }
  subtitleLookupTime_ = t;
  placeSubtitle(stContent);
}

// The shown subtitle in the user's style over the video: inside what the
// screen shows, and above the transport row while the controls show.
void VideoDisplayViewController::placeSubtitle(const std::string& text) {
  if (!subtitleLabel) return;
  const ui::Size video = eview_ && eview_->superview() ? eview_->frame().size : view()->bounds().size;
  const ui::View* container = subtitleLabel->superview();
  double limit = container != nullptr ? container->bounds().height() : video.height;
  if (showControl_ && HUDView && !HUDView->isHidden() && container != nullptr)
    limit = std::min(limit, HUDView->convertRect_toView(HUDView->bounds(), container).y());
  style_.applyTo(*subtitleLabel, text, video, !AppConfig::isPad(), limit);
}

// Takes the packets of the chosen embedded track due by `t`; nullopt while
// the engine cannot be asked.
std::optional<std::string> VideoDisplayViewController::embeddedSubtitleText(int64_t t) {
  if (curDecoder_ == nullptr || curDecoder_->videoThread() == nullptr || !curDecoder_->videoThread()->opened() ||
      ishared_->iPlaying != 1)
    return std::nullopt;
  const auto& streams = curDecoder_->FileStreamInfo();
  const int index = mediaItem_->subtitleIndex();
  if (index >= static_cast<int>(streams.size()) || streams[index].codecname == nullptr) return std::nullopt;
  const std::string_view codec = streams[index].codecname;
  // Opened: the decoder context no longer changes while the play runs.
  TAVDecoderContext* ctx = ishared_->iVideoProperties.AVDecoderHnd;
  for (int i = 0; i < kSubtitlePacketsPerTick; ++i) {
    SubtitlePacketPtr packet = curDecoder_->Read_Subtitle_Packet(static_cast<int32_t>(t));
    if (!packet) break;
    const AVPacket& p = *packet->pkt;
    int64_t pts = 0, duration = 0;
    if (avdecoder_pts_to_ms(ctx, p.pts, &pts, kAVDecoderSubtitle) == 0 && p.pts == AV_NOPTS_VALUE) pts = t;
    avdecoder_pts_to_ms(ctx, p.duration, &duration, kAVDecoderSubtitle);
    const std::string_view bytes(reinterpret_cast<const char*>(p.data), p.data ? static_cast<size_t>(p.size) : 0);
    if (auto cue = SubtitlePacketParser::cueFromPacket(codec, bytes, pts, duration)) embeddedCues_.add(std::move(*cue));
  }
  return embeddedCues_.textAt(t);
}

void VideoDisplayViewController::btnAudioClick() {
  pausePlay();
  showTrackList();
}

void VideoDisplayViewController::showTrackList() {
  if (!selectorViewController_track) return;
  *selectorViewController_track->selectorTitle() = L("TxtSelectTrack");
  const std::shared_ptr<ui::View> list = selectorViewController_track->view();
  if (trackArray->size() < 2) {
    hideTrackChooser();
    return;
  }
  const bool show = list->isHidden() || (selectorView && selectorView->isHidden());
  if (!show) {
    hideTrackChooser();
    showbView(false);
    return;
  }
  list->setHidden(false);
  selectorViewController_track->reloadSelectorList();
  if (selectorView) {
    selectorView->setUserInteractionEnabled(true);
    const ui::Rect f = selectorView->frame();
    const double height = kChooserRowHeight * static_cast<double>(trackArray->size()) + kChooserHeaderRoom;
    selectorView->setFrame(ui::Rect(f.x(), f.y(), f.width(), height));
    selectorView->setHidden(false);
    selectorViewController_track->adjustFrameSize(selectorView->bounds().size);
    if (auto root = view()) root->bringSubviewToFront(selectorView.get());
  }
  showbView(false);
}

void VideoDisplayViewController::btnSubtitleClick() {
  pausePlay();
  if (subtitleView) {
    subtitleView->setBackgroundColor(ui::Color::colorWithWhite_alpha(0.0, 0.7));
    subtitleView->layer().setBorderColor(ui::Color::grayColor());
    subtitleView->layer().setBorderWidth(2.0);
    subtitleView->layer().setCornerRadius(5.0);
    subtitleView->setHidden(false);
    if (auto root = view()) root->bringSubviewToFront(subtitleView.get());
  }
  if (txtSubtitleDelay && mediaItem_)
    txtSubtitleDelay->setText(base::stringWithFormat("%.1f", static_cast<double>(mediaItem_->subtitleDelay())));
  if (lbSubtitleDelay) {
    lbSubtitleDelay->setText(L("TxtSetSubtitle"));
    lbSubtitleDelay->setTextColor(ui::Color::whiteColor());
    lbSubtitleDelay->setBackgroundColor(ui::Color());
  }
  showSubtitleList();
  if (selectorViewController_Subtitle && subtitleTrackView)
    selectorViewController_Subtitle->view()->setFrame(ui::Rect(ui::Point{0, 0}, subtitleTrackView->bounds().size));
}

void VideoDisplayViewController::showSubtitleList() {
  if (!selectorViewController_Subtitle) return;
  *selectorViewController_Subtitle->selectorTitle() = L("TxtSelectSubtitle");
  const bool any = !subtitleArray->empty();
  setHidden(selectorViewController_Subtitle->view(), !any);
  if (!any) return;
  selectorViewController_Subtitle->reloadSelectorList();
  showbView(false);
}

void VideoDisplayViewController::selectorDidSelectString_subtitle(const std::string&, bool isSubtitle, int index) {
  if (!mediaItem_ || ishared_ == nullptr) return;
  const std::vector<int>& streams = isSubtitle ? subtitleStreams : trackStreams;
  // A row past the list (it shrank since it was shown) chooses nothing.
  if (index >= static_cast<int>(streams.size()) || (!isSubtitle && index < 0)) return;
  if (isSubtitle) {
    externalSubtitle.reset();
    setHidden(subtitleView, true);
    mediaItem_->setSubtitleIndex(index < 0 ? -2 : streams[index]);
  } else {
    hideTrackChooser();
    mediaItem_->setAudioIndex(streams[index]);
  }
  restartForTrackChoice();
}

// Restarts the play where it is, with the item's track choices.
void VideoDisplayViewController::restartForTrackChoice() {
  hideTrackChooser();
  lockScreen_ = false;
  stopSubtitleTimer();
  stContent.clear();
  // The play tick keeps whole seconds a second late at worst; the picture
  // on screen says where the play is.
  if (softwareActive() && ishared_->iPlaying != 3 && mediaItem_->totalTime() > 0) {
    const bool audioOnly = mediaItem_->audioValid() && !mediaItem_->videoValid();
    const int64_t ms = audioOnly ? ishared_->iAudioRefPts.load() : ishared_->display_pts.load();
    if (ms > 0) mediaItem_->setCurrentTime(static_cast<int>(ms / 1000));
  }
  restartPlayback();
}

void VideoDisplayViewController::stepSubtitleDelay(float step) {
  if (subtitleTrackView) subtitleTrackView->setBackgroundColor(ui::Color());
  const std::string typed = txtSubtitleDelay ? txtSubtitleDelay->text() : std::string();
  const float delay = std::strtof(typed.c_str(), nullptr) + step;
  if (mediaItem_) mediaItem_->setSubtitleDelay(delay);
  if (txtSubtitleDelay) txtSubtitleDelay->setText(base::stringWithFormat("%.1f", static_cast<double>(delay)));
}

void VideoDisplayViewController::btnSubtitleIncreaseDown() {
  stopSubtitlePressTimer();
  subtitlePressTimer_ = schedule(kSubtitleTick, true, &VideoDisplayViewController::subtitleTimerIncreaseCheck);
}

void VideoDisplayViewController::btnSubtitleIncreaseUp() {
  stopSubtitlePressTimer();
  stepSubtitleDelay(kSubtitleDelayStep);
}

void VideoDisplayViewController::subtitleTimerIncreaseCheck() { stepSubtitleDelay(kSubtitleDelayStep); }

void VideoDisplayViewController::btnSubtitleDecreaseDown() {
  stopSubtitlePressTimer();
  subtitlePressTimer_ = schedule(kSubtitleTick, true, &VideoDisplayViewController::subtitleTimerDecreaseCheck);
}

void VideoDisplayViewController::btnSubtitleDecreaseUp() {
  stopSubtitlePressTimer();
  stepSubtitleDelay(-kSubtitleDelayStep);
}

void VideoDisplayViewController::subtitleTimerDecreaseCheck() { stepSubtitleDelay(-kSubtitleDelayStep); }

void VideoDisplayViewController::stopSubtitlePressTimer() { stopTimer(subtitlePressTimer_); }

void VideoDisplayViewController::btnCloseSubtitleClick() {
  if (txtSubtitleDelay) txtSubtitleDelay->resignFirstResponder();
  setHidden(subtitleView, true);
}

bool VideoDisplayViewController::textFieldShouldReturn(ui::TextField* textField) {
  if (textField != nullptr) textField->resignFirstResponder();
  return true;
}

void VideoDisplayViewController::textFieldDone() {
  if (txtSubtitleDelay) txtSubtitleDelay->resignFirstResponder();
}

void VideoDisplayViewController::btnLoadSubtitleClick() {
  if (txtSubtitleDelay) txtSubtitleDelay->resignFirstResponder();
  setHidden(subtitleView, true);
  if (!loadFileController && subtitlePickerFactory()) loadFileController = subtitlePickerFactory()(*this);
  if (!loadFileController) return;
  MenuDestinations::setLibraryPage(*loadFileController, 0);
  pausePlay();
  presentModalViewController_animated(loadFileController, true);
}

void VideoDisplayViewController::loadSubtitleFileFinished() {
  if (!mediaItem_ || ishared_ == nullptr) return;
  stContent.clear();
  lockScreen_ = false;
  stopSubtitleTimer();
  restartPlayback();
}

void VideoDisplayViewController::SetBackgroundControlInfo() { NowPlayingPublisher::publish(*this); }

void VideoDisplayViewController::donotrefreshscreen() {
  if (eview_) eview_->setShouldRefresh(false);
}

void VideoDisplayViewController::continueRefreshScreen() {
  if (!eview_) return;
  eview_->setShouldRefresh(true);
  eview_->refreshScreen();
}

void VideoDisplayViewController::disable_avplayer_video() {
  if (avplayer_) avplayer_->disable_videotrack();
}

void VideoDisplayViewController::enable_avplayer_video() {
  if (avplayer_) avplayer_->enable_videotrack();
}

// ------------------------------------------------------------------ streams

void VideoDisplayViewController::StartPlayStreamVideo(std::shared_ptr<ResourceObject> record) {
  if (!record) return;
  if (!isViewLoaded()) view();
  if (curDecoder_ == nullptr || ishared_ == nullptr) return;
  stopTimer(startTimer_);
  endReported_ = false;
  isReInit_ = false;
  isTVOutting_ = false;
  if (eview_) eview_->Opengl_Clear_Screen();
  trackArray->clear();
  subtitleArray->clear();
  showtranscode_ = 0;
  setPlaySpeed(1.0f);
  styleStreamScreen(record->rscType());

  const bool systemPlayer = record->takeSystemPlayerMarker();
  setMediaItem(StreamPlay::itemFor(*record));
  MediaItem& item = *mediaItem_;
  const std::string name = item.itemName().value_or("");
  setText(nameLabel, name);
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
  if (DataHelper::useScreenLock()) {
    auto& app = ui::Application::sharedApplication();
    const auto o = app.statusBarOrientation();
    if (o == ui::InterfaceOrientation::Portrait || o == ui::InterfaceOrientation::PortraitUpsideDown)
      app.setStatusBarOrientation(ui::InterfaceOrientation::LandscapeRight);
  }
  startStreamPlayer(systemPlayer);
}

// The screen as a stream starts: panels away, only kind 4 may seek, the
// device stays lit for the video kinds.
void VideoDisplayViewController::styleStreamScreen(int rscType) {
  for (const auto& v : {topView, HUDView, toolView, leftPane, channelView, bView}) setAlpha(v, 0.0);
  for (const auto& v : {leftPane, channelView, bView, toolView}) setHidden(v, true);
  if (bSlider) bSlider->setValue(static_cast<float>(ui::Screen::mainScreen().brightness()));
  styleButtons();
  setButtonPicture(rightChannel, "right.png");
  setButtonPicture(leftChannel, "left.png");
  if (channelView && HUDView) {
    const ui::Rect f = channelView->frame();
    channelView->setFrame(ui::Rect(HUDView->frame().x(), f.y(), f.width(), f.height()));
  }
  showControl_ = false;
  setIdleTimerDisabled(ResourceObject::showsVideo(rscType));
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

void VideoDisplayViewController::startStreamPlayer(bool systemPlayer) {
  MediaItem& item = *mediaItem_;
  const std::string address = item.mediaPath().value_or("");
  static const base::Logger log("player/stream");
  log.info("stream %s by the %s", base::url::withoutCredentials(address).c_str(),
           systemPlayer ? "system player" : "engine");
  TAVDecoderShared& sh = *ishared_;
  if (systemPlayer) {
    // The system player's address policy decides what it opens.
    sh.isusing_sysplay = 1;
    sh.need_sw_video = sh.need_sw_audio = sh.need_sw_subtitle = 0;
    StartDefaultPlayer_starttime(systemPlayerUrlFor(address), -1);
    setHidden(eview_, true);
  } else {
    sh.isusing_sysplay = 0;
    std::string why;
    if (!StreamPlay::engineAccepts(address, &why)) {
      log.info("stream refused: %s", why.c_str());
      sh.need_sw_video = sh.need_sw_audio = sh.need_sw_subtitle = 0;
      finishUnplayable("TxtStreamUnavailable");
      return;
    }
    sh.need_sw_video = sh.need_sw_audio = sh.need_sw_subtitle = 1;
    curDecoder_->setVideoParent(this);
    noteScreenRefresh();
    curDecoder_->codec_init(this, AppHub::playRequestFor(item));
    curVolume_ = systemVolume();
    curDecoder_->setVolume(std::max(curVolume_, 1.0f));
    setHidden(eview_, false);
  }
  startPlaybackTicks();
  SetBackgroundControlInfo();
  activateTVOut(systemPlayer);
}

void VideoDisplayViewController::btnFavClick() {
  AppHub* hub = AppConfig::getCurrentInstance();
  if (!mediaItem_ || hub == nullptr || !hub->mediaFactory()) return;
  const bool systemPlayer = ishared_ != nullptr && ishared_->isusing_sysplay;
  const bool already = StreamPlay::saveFavourite(*hub->mediaFactory(), *mediaItem_, systemPlayer);
  setInfoLabelText_autoHide(L(already ? "TxtSavedAlready" : "TxtSaveSuccess"), true);
}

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
  if (!isTVOutting_ || hub == nullptr) return;
  setIdleTimerDisabled(false);
  ui::Application::sharedApplication().setStatusBarHidden(false);
  if (ishared_ != nullptr && ishared_->isusing_sysplay && avplayer_) {
    hub->activateDeviceScreen(avplayer_);
  } else if (eview_) {
    // Also after a system-player play, whose view is gone by now: the
    // external window is put away and the video view is where it was.
    hub->activateDeviceScreen(eview_);
    const std::shared_ptr<ui::View> container = dview ? dview : view();
    container->addSubview(eview_);
    container->sendSubviewToBack(eview_.get());
  }
  isTVOutting_ = false;
}
