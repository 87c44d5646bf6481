#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/PlayerScreen.h"
#include "app/PlayerScreenHooks.h"
#include "engine/AvDecoderParent.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "app/SubtitleFileParent.h"
#include "player/ControlViewDelegate.h"
#include "player/EmbeddedSubtitleCues.h"
#include "player/SelectorParent.h"
#include "player/SubtitleStyle.h"
#include "render/AVPlayerView.h"
#include "render/EAGLView.h"

namespace base {
class PlayClock;
class Timer;
}  // namespace base
namespace ui {
class ActivityIndicatorView;
class BarButtonItem;
class Button;
class ImageView;
class Label;
class Slider;
class Toolbar;
}  // namespace ui
class AvDecoderLib;
class ControlView;
class SelectorViewController;
class StHelper;
class SubtitleLabel;
class MediaItem;
class ResourceObject;
class VideoDisplayDelegate;
struct TAVDecoderShared;

// The player screen: plays one MediaItem on one of three paths (the
// software engine; the system player for H.264 in MP4; 300-second remuxed
// MP4 segments of H.264 from other containers played by the system
// player while the engine plays the sound), with its on-screen controls
// and seeking, and tells its delegate once when the play has ended.
//
// Threads: everything runs on the main thread except what the engine's
// workers call: drawToScreen (display worker) and the two reads
// playSpeed, screenRefreshHz and loadingViewIsHidden. Those answer from atomics the main
// thread writes. The engine is handed what it plays as a play request at
// each start, so it never reads the item.
//
// Engine reports of a play the screen itself stopped (a restart, Done)
// never arrive: the core drops the reports of every play but the one
// running.
//
// Sources by concern: VideoDisplayViewController.cpp (view life, controls,
// engine callbacks, the play tick), _Play.cpp (starting a play on its path,
// stopping and ending it), _Seeking.cpp, _Subtitles.cpp (subtitles and
// track choice), _Streams.cpp (streams, favourites, sharing, now-playing
// and TV-out).
class VideoDisplayViewController : public ui::ViewController,
                                   public PlayerScreen,
                                   public PlayerScreenHooks,
                                   public AvDecoderParent,
                                   public EAGLViewController,
                                   public AVPlayerViewDelegate,
                                   public ui::AlertViewDelegate,
                                   public ControlViewDelegate,
                                   public SelectorParent,
                                   public ui::TextFieldDelegate,
                                   public SubtitleFileParent {
 public:
  using Clock = std::chrono::microseconds;
  static constexpr int kSegmentSeconds = 300;
  static constexpr float kMinRemuxBytes = 10240;

  VideoDisplayViewController();
  ~VideoDisplayViewController() override;

  // --- For the screens that open the player.
  VideoDisplayDelegate* videoDelegate() const override { return videoDelegate_; }
  void setVideoDelegate(VideoDisplayDelegate* delegate) override { videoDelegate_ = delegate; }
  void StartPlayvideoUsingTimer(std::shared_ptr<MediaItem> item) override;
  // The item being played (main thread). The engine's workers are given a
  // copy through the AvDecoderParent override.
  const std::shared_ptr<MediaItem>& currentItem() const { return mediaItem_; }
  void setMediaItem(std::shared_ptr<MediaItem> item);
  // The clock the engine paces the plays started from now on; null (the
  // default) for the real one. Tests hand a virtual clock they move.
  void setPlayClock(std::shared_ptr<base::PlayClock> clock) { playClock_ = std::move(clock); }

  // --- View life.
  void viewDidLoad() override;
  void viewDidUnload() override;
  void viewDidAppear(bool animated) override;

  // --- Playback (start, paths, restarts, end).
  void PlayVideoInit();
  void PlayVideoTimerCheck();
  void StartPlayVideo();
  void StartPlayVideoTranCode();
  void StartDefaultPlayer_starttime(const std::string& url, int starttime);
  void StopDefaultPlayer();
  void stopPlayVideoByDismissing();
  void dismiss();
  bool isVideoPlaying() const;
  void btnHWClick();
  void alertView_clickedButtonAtIndex(ui::AlertView* alert, int index) override;
  void updateWidth_andHeight(int width, int height);
  // What the system player is given for an item's path: an address as it
  // is, a file path as a percent-encoded file address.
  static std::string systemPlayerUrlFor(const std::string& path);
  int getIs264() const { return is264; }

  // --- AvDecoderParent.
  void drawToScreen(int slot) override;
  void Opengl_Init_Yuvbuf_VC(AvDecoderLib* lib) override;
  void Opengl_Release_Yuvbuf_VC(AvDecoderLib* lib) override;
  // The engine's end report of the play running.
  void StopPlayAndSwitchView() override;
  void loadStreamMediaStart() override;
  void loadStreamMediaSucceed() override;
  void fillMediaInfo() override;
  void pausePlay() override;

  // --- PlayerScreenHooks: the application leaving and regaining focus.
  void SetBackgroundControlInfo() override;
  void donotrefreshscreen() override;
  void continueRefreshScreen() override;
  void disable_avplayer_video() override;
  void enable_avplayer_video() override;
  void streamSizeKnown(int width, int height) override;
  float playSpeed() const override { return playSpeed_.load(); }
  int screenRefreshHz() const override { return screenRefreshHz_.load(); }
  bool loadingViewIsHidden() const override { return loadingHidden_.load(); }
  void setIdleTimerDisabled(bool disabled) override;

  // --- EAGLViewController, AVPlayerViewDelegate.
  bool lockScreen() const override { return lockScreen_.load(); }
  void AvPlayerPlaybackDidFinish() override;
  void AvPlayerPlaybackDidFail() override;

  // --- Controls and on-screen display.
  void toggleControls();
  void startHideTimer() override;
  void stopHideTimer() override;
  void setInfoLabelText_autoHide(const std::string& text, bool autoHide);
  void startInfoFadeTimer();
  void stopInfoFadeTimer();
  void FadeTimerCheck();
  // (Re)opens the item's sidecar subtitle file at its position, when the
  // setting "st" is on.
  void resetSubtitle();
  const StHelper* sidecarSubtitles() const { return sh_.get(); }

  // --- Subtitles and track choice.
  // Makes the screen a subtitle file is picked on (the library screen in
  // pick mode); it hands the path back with setExternalSubtitle and
  // loadSubtitleFileFinished. Registered at start-up.
  using SubtitlePickerFactory = std::function<std::shared_ptr<ui::ViewController>(VideoDisplayViewController&)>;
  static void setSubtitlePickerFactory(SubtitlePickerFactory factory);
  void startSubtitleTimer();
  void subtitleTimerCheck();
  void stopSubtitleTimer();
  void drawSubtitle();
  void placeSubtitle(const std::string& text);
  void btnAudioClick();
  void showTrackList();
  void btnSubtitleClick();
  void showSubtitleList();
  void selectorDidSelectString_subtitle(const std::string& string, bool isSubtitle, int index) override;
  void btnSubtitleIncreaseDown();
  void btnSubtitleIncreaseUp();
  void subtitleTimerIncreaseCheck();
  void btnSubtitleDecreaseDown();
  void btnSubtitleDecreaseUp();
  void subtitleTimerDecreaseCheck();
  void stopSubtitlePressTimer();
  void btnCloseSubtitleClick();
  bool textFieldShouldReturn(ui::TextField* textField) override;
  void textFieldDone();
  void btnLoadSubtitleClick();
  void setExternalSubtitle(const std::optional<std::string>& path) { externalSubtitle = path; }
  // The subtitle file picked on the library screen in pick mode.
  void setExternalSubtitle(const std::string& path) override { externalSubtitle = path; }
  const std::optional<std::string>& getExternalSubtitle() const { return externalSubtitle; }
  void loadSubtitleFileFinished() override;
  // The text shown and the lookup time (ms, delay included) of the last
  // subtitle tick.
  const std::string& subtitleText() const { return stContent; }
  int64_t subtitleLookupTime() const { return subtitleLookupTime_; }
  const SubtitleStyle& subtitleStyle() const { return style_; }
  const std::vector<std::string>& audioTracks() const { return *trackArray; }
  const std::vector<std::string>& subtitleTracks() const { return *subtitleArray; }
  const std::shared_ptr<SelectorViewController>& audioChooser() const { return selectorViewController_track; }
  const std::shared_ptr<SelectorViewController>& subtitleChooser() const { return selectorViewController_Subtitle; }
  void togglePlayOrPause();
  void continuePlay();
  void speedUpClick();
  void speedDownClick();
  void setPlaySpeed(float speed);
  void addVolume(float change) override;
  void volumeValueChanged();
  void volumeSliderMoved();
  bool isUpDown() const { return isUpDown_; }
  void setIsUpDown(bool upDown) override { isUpDown_ = upDown; }
  void btnBrightnessClick();
  void showbView(bool show);
  void brightnessValueChanged();
  void ChannelClick();
  void leftChannelClick();
  void rightChannelClick();
  void btnZoomClick() { toggleZoom(); }
  void toggleZoom() override;
  void btnLockClick();
  void updateStatusIcon();
  bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation) override;
  bool shouldAutorotate() override { return !lockScreen_.load(); }
  unsigned supportedInterfaceOrientations() override;
  void willRotateToInterfaceOrientation_duration(ui::InterfaceOrientation orientation, double duration) override;
  void didRotateFromInterfaceOrientation(ui::InterfaceOrientation from) override;
  void startPlayTimer();
  void playTimerCheck();
  void stopPlayTimer();
  void updateMediaInfo();
  void updatePositionWithValue(float value);
  // Remote-control events by subtype: play, pause, stop (nothing), toggle,
  // next (a step forward), previous (a step back).
  bool canBecomeFirstResponder() override { return true; }
  void remoteControlReceivedWithEvent(ui::Event* event) override;

  // --- Seeking.
  void positionStart();
  void positionEnd();
  void sliderTapped(float x);
  void SeekStart(ui::Control* sender);
  void SeekTimerCheck();
  void SeekEnd(ui::Control* sender);
  void startSeeking() override;
  void forwardByValue(float value) override;
  void startPlayAfterForward() override;

  // --- Streams, favourites, sharing, now-playing and TV-out.
  // Plays the stream at once: by the system player when its address ends
  // with "#forsys" (the marker is taken off the record), else by the
  // engine, which opens network addresses only.
  void StartPlayStreamVideo(std::shared_ptr<ResourceObject> record) override;
  void btnFavClick();
  void btnShareClick(ui::Control* sender);
  // Brings the video back from an external screen.
  void activateScreen();

  // --- State, for the hub and tests.
  bool showControl() const { return showControl_; }
  float curVolume() const { return curVolume_; }
  bool leftMute() const { return leftMute_; }
  bool rightMute() const { return rightMute_; }
  int tickCount() const { return tickCount_; }
  bool isReInit() const { return isReInit_; }
  int showtranscode() const { return showtranscode_; }
  int mp4StartTime() const { return mp4_starttime; }
  int mp4EndTime() const { return mp4_endtime; }
  int mp4StartTimeMs() const { return mp4_starttime_ms; }
  bool isTVOutting() const { return isTVOutting_; }
  int segmentsStarted() const { return segmentsStarted_; }
  const std::shared_ptr<EAGLView>& eview() const { return eview_; }
  const std::shared_ptr<AVPlayerView>& avplayer() const { return avplayer_; }
  AvDecoderLib* curDecoder() const { return curDecoder_; }
  TAVDecoderShared* ishared() const { return ishared_; }
  // The system volume (0 ... 1) the screen shows and sets: the program's
  // output volume.
  float systemVolume() const;
  void setSystemVolume(float volume);

  // Outlets (from the layout "VideoDisplayViewController").
  std::shared_ptr<EAGLView> eview_;
  std::shared_ptr<ui::View> dview, topView, HUDView, toolView, leftPane, channelView, bView, volumeView, audioImage;
  std::shared_ptr<ControlView> controlView;
  std::shared_ptr<SubtitleLabel> subtitleLabel;
  std::shared_ptr<ui::Toolbar> toolbar;
  std::shared_ptr<ui::Label> nameLabel, playedTimeLabel, remainingTimeLabel, infoLabel, speedLabel;
  std::shared_ptr<ui::Slider> positionSlider, bSlider, volumeViewSlider;
  std::shared_ptr<ui::Button> playOrPauseButton, forwardBtn, backwardBtn, speedUpBtn, speedDownBtn, doneBtn;
  std::shared_ptr<ui::Button> btnRotate, btnBrightness, btnAudioTrack, btnSubtitle, btnChannel, btnHW, btnShare, btnFav,
      leftChannel, rightChannel, btnLoadSubtitle;
  std::shared_ptr<ui::View> subtitleView, selectorView, subtitleTrackView;
  std::shared_ptr<ui::TextField> txtSubtitleDelay;
  std::shared_ptr<ui::Label> lbSubtitleDelay;
  std::shared_ptr<ui::Button> btnSubtitleIncreaseDelay, btnSubtitleDecreaseDelay, btnCloseSubtitle;
  std::shared_ptr<ui::BarButtonItem> btnZoom;
  std::shared_ptr<ui::ActivityIndicatorView> loadingView;

 private:
  void declareOutlets();
  void declareActions();
  void declareSubtitleOutlets();
  void declareSubtitleActions();
  void prepareSubtitlesForPlay();
  void makeTrackChoosers();
  void hideTrackChooser();
  void fitSubtitlePanel();
  static std::optional<int> rowOfStream(const std::vector<int>& streams, int streamIndex);
  void restartForTrackChoice();
  void stepSubtitleDelay(float step);
  // The lookup time of the subtitle tick, delay included.
  int64_t subtitleTime() const;
  std::optional<std::string> embeddedSubtitleText(int64_t t);
  void observeSystemVolume();
  void systemVolumeChanged(float volume);
  void styleSliders();
  void styleButtons();
  bool softwareActive() const;
  void chooseDecodePath();
  // Starts the engine on the item, at `startMs` when 0 or more, else at
  // the item's position.
  void startSoftwareEngine(int startMs = -1);
  // Where the engine's sound is as heard now, media ms; none before it is.
  std::optional<int64_t> soundHeardMs() const;
  void holdPictureForSound(int64_t atMs);
  void soundStartCheck();
  // Notes the refresh of the screen the player's window is on, for the
  // engine's draws.
  void noteScreenRefresh();
  void startPlaybackTicks();
  void activateTVOut(bool systemPlayer);
  // Brings the video back from an external screen, if it is on one, and
  // leaves the device's idle timer and status bar alone.
  void takeVideoBack();
  void reportEnd();
  void endPlayback();
  void stopEngine();
  void restartPlayback();
  void applyPosition();
  // Tells the user (an alert titled `title`, the localized `messageKey`)
  // and ends the play.
  void finishUnplayable(const std::string& messageKey, const std::string& title = "");
  // The item's name as the user knows it: its name, else its file name or
  // address (without credentials).
  static std::string itemDisplayName(const MediaItem& item);
  void showPlayPicture(bool playing);
  void setPanelShown(const std::shared_ptr<ui::View>& panel, bool show);
  void setLoadingShown(bool shown);
  void styleStreamScreen(int rscType);
  void startStreamPlayer(bool systemPlayer);
  void restoreFileScreen();
  Clock now() const;
  bool withinOneSecond(Clock since) const;
  std::shared_ptr<base::Timer> schedule(double seconds, bool repeats, void (VideoDisplayViewController::*fn)());

  AvDecoderLib* curDecoder_ = nullptr;
  // Keeps curDecoder_ alive while this screen may call it: at the program's
  // end the hub that made it goes before the screens still on the stack.
  std::shared_ptr<AvDecoderLib> decoderKeep_;
  TAVDecoderShared* ishared_ = nullptr;
  std::shared_ptr<MediaItem> mediaItem_;           // main thread only
  VideoDisplayDelegate* videoDelegate_ = nullptr;  // not retained
  std::shared_ptr<AVPlayerView> avplayer_;
  std::shared_ptr<ui::AlertView> confirmAlert_;
  std::unique_ptr<StHelper> sh_;  // the sidecar subtitles of the play
  std::shared_ptr<base::PlayClock> playClock_;

  // Written by the main thread, read by the engine's workers.
  std::atomic<float> playSpeed_{1.0f};
  // The refresh of the screen the player is on, noted at each start.
  std::atomic<int> screenRefreshHz_{0};
  std::atomic<bool> loadingHidden_{true};
  std::atomic<bool> lockScreen_{false};

  int tickCount_ = 0;
  bool isReInit_ = false;
  int is264 = 0, ismpeg4 = 0, isaac = 0;
  int showtranscode_ = 0;
  int First_Transcode = 0;
  int mp4_starttime = 0, mp4_endtime = 0, mp4_starttime_ms = 0;
  Clock SeekfinishTime{0}, defaultFinishTime{0};
  bool showControl_ = false;
  bool leftMute_ = false, rightMute_ = false;
  float curVolume_ = 1.0f;
  bool isUpDown_ = false;
  bool isForward_ = false;
  bool seekStarted_ = false;
  bool isTVOutting_ = false;
  bool glReady_ = false;
  bool endReported_ = false;  // playEnded went out for this play
  int segmentsStarted_ = 0;
  // Subtitles and track choice (main thread).
  std::string stContent;  // the subtitle text shown
  EmbeddedSubtitleCues embeddedCues_;
  std::optional<std::string> externalSubtitle;  // picked for this play; forgotten when it ends
  SubtitleStyle style_;
  int64_t subtitleLookupTime_ = 0;
  std::shared_ptr<base::Timer> subtitleTimer_, subtitlePressTimer_;
  // Track names in stream order, shared with the choosers; the stream
  // index of each row (two tracks may carry the same name).
  std::shared_ptr<std::vector<std::string>> trackArray = std::make_shared<std::vector<std::string>>();
  std::shared_ptr<std::vector<std::string>> subtitleArray = std::make_shared<std::vector<std::string>>();
  std::vector<int> trackStreams, subtitleStreams;
  std::shared_ptr<SelectorViewController> selectorViewController_track, selectorViewController_Subtitle;
  double subtitleTrackViewHeight_ = 0;  // the layout's: the most the list may take
  std::shared_ptr<ui::ViewController> loadFileController;

  std::shared_ptr<base::Timer> startTimer_, restartTimer_, playTimer_, hideTimer_, fadeTimer_, seekTimer_;
  // A remuxed segment's first picture waiting for the engine's sound, since.
  std::shared_ptr<base::Timer> soundStartTimer_;
  Clock soundWaitSince_{0};
  int64_t soundTargetMs_ = 0;  // the media time the held picture waits at
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};
