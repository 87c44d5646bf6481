#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>

class AvDecoderLib;
class MediaFactory;
class PlayerScreenHooks;
class VideoDisplayViewController;
namespace ui {
class Color;
class Image;
class NavigationController;
class View;
class Window;
}  // namespace ui

// The application-wide objects every screen reaches: the one player core,
// the one media library, the current background picture and the player
// screen that registered last. It also moves the video onto an external
// screen and back. AppDelegate_Phone and AppDelegate_Pad are the two
// device kinds of it; AppConfig::getCurrentInstance() answers the one that
// was launched. Main thread only, except the stored rotation and the
// launched hubs.
//
// What needs the screens, the menu or the media library's classes (making
// them, rescanning, saving) the launched program answers: LaunchedHub, the
// delegates' base. Screens reach it through the virtual members here.
class AppHub {
 public:
  virtual ~AppHub();

  // The application-wide objects; start-up sets them.
  const std::shared_ptr<MediaFactory>& mediaFactory() const { return mediaFactory_; }
  void setMediaFactory(std::shared_ptr<MediaFactory> factory) { mediaFactory_ = std::move(factory); }
  const std::shared_ptr<AvDecoderLib>& avDecoder() const { return avDecoder_; }
  void setAvDecoder(std::shared_ptr<AvDecoderLib> decoder) { avDecoder_ = std::move(decoder); }
  const std::shared_ptr<ui::Window>& window() const { return window_; }
  void setWindow(std::shared_ptr<ui::Window> window) { window_ = std::move(window); }
  const std::shared_ptr<ui::NavigationController>& navigationController() const { return navigationController_; }
  void setNavigationController(std::shared_ptr<ui::NavigationController> nav) {
    navigationController_ = std::move(nav);
  }
  const std::shared_ptr<ui::Window>& externalWindow() const { return externalWindow_; }
  void setExternalWindow(std::shared_ptr<ui::Window> window) { externalWindow_ = std::move(window); }
  float freeSpace() const { return freeSpace_; }
  void setFreeSpace(float gib) { freeSpace_ = gib; }

  // The player screen registers itself each time a playback starts (not
  // only when its view loads), so the life-cycle handling always reaches
  // the screen that plays. Kept for the rest of the run.
  const std::shared_ptr<VideoDisplayViewController>& videoController() const { return videoController_; }
  void setVideoController(std::shared_ptr<VideoDisplayViewController> controller) {
    videoController_ = std::move(controller);
  }

  // What the life-cycle handling reaches of the player screen; it
  // registers each time a playback starts. Kept for the rest of the run.
  const std::shared_ptr<PlayerScreenHooks>& playerScreen() const { return playerScreen_; }
  void setPlayerScreen(std::shared_ptr<PlayerScreenHooks> screen) { playerScreen_ = std::move(screen); }

  // The hub launched for a device kind (AppDelegate_Pad on a pad,
  // AppDelegate_Phone on a phone), as the delegates register themselves;
  // null when none. Any thread.
  static AppHub* launched(bool pad);
  static void setLaunched(bool pad, AppHub* hub);
  // Forgets `hub` wherever it is registered (its destructor).
  static void forgetLaunched(AppHub* hub);

  // Launch: the audio session, the player core, the media library with
  // the home folder scanned, the shared file-browser state, the background
  // picture, the free space, and the main menu as the root of the
  // navigation controller shown in window(). Each device kind runs the
  // steps in its own order. Answers true.
  virtual bool application_didFinishLaunchingWithOptions() = 0;
  // Leaving the foreground: with a player screen registered, publishes the
  // now-playing information, pauses unless "bgplay" is on, and stops
  // redrawing the video and the system player's video track.
  void applicationWillResignActive();
  // Back in the foreground: redrawing and the video track on again;
  // playback is not resumed.
  void applicationDidBecomeActive();
  // The media library saves its records (also when nothing was played).
  virtual void applicationWillTerminate() = 0;

  // The device orientation the video view stores while it draws (any
  // thread), and the one the player screen stores when it locks rotation.
  int curRotatation() const { return curRotatation_.load(); }
  void setCurRotatation(int orientation) { curRotatation_ = orientation; }
  int prevRotatation() const { return prevRotatation_.load(); }
  void setPrevRotatation(int orientation) { prevRotatation_ = orientation; }
  bool shouldAutorotateToInterfaceOrientation(int orientation);
  bool shouldAutorotate() const { return true; }

  // The background picture of index 0 to 6 ("Background<n>.png"), or none
  // for any other index, made current and shown.
  void selectBgByIndex(int index);
  const std::shared_ptr<ui::Image>& appBg() const { return appBg_; }

  // Rescans a directory (the library's home for nullopt).
  virtual void refreshMediaDataWithDirectory(const std::optional<std::string>& directory) = 0;
  // The same, skipped while a file plays or is paused.
  virtual void reloadMediaDataWithDirectory(const std::optional<std::string>& directory) = 0;

  // Moves `view` onto the second screen: its whole mode with `useDefault`,
  // else a standard size for the mode's width. False (nothing changed)
  // with a single screen.
  bool activateTVOut_withDefault(const std::shared_ptr<ui::View>& view, bool useDefault);
  // Takes `view` back to the main window, full size, under the screens.
  void activateDeviceScreen(const std::shared_ptr<ui::View>& view);
  // Fills the second screen's widest mode with `view`, turned for the
  // landscape device orientations.
  void refreshFrames(const std::shared_ptr<ui::View>& view);

  std::string applicationDocumentsDirectory() const;

 protected:
  AppHub() = default;
  // Shows the current background picture (or none) the way the device
  // kind does.
  virtual void showBackground() = 0;

  // Launch steps shared by the device kinds.
  void setUpAudioSession(bool activate);
  void applyStatusBarStyle();
  void takeFreeSpace();
  // The navigation controller as the window's root, the window shown.
  void showNavigationController();
  void hideExternalWindow(const ui::Color& background);

 private:
  std::shared_ptr<MediaFactory> mediaFactory_;
  std::shared_ptr<AvDecoderLib> avDecoder_;
  std::shared_ptr<ui::Window> window_;
  std::shared_ptr<ui::NavigationController> navigationController_;
  std::shared_ptr<ui::Window> externalWindow_;
  std::shared_ptr<VideoDisplayViewController> videoController_;
  std::shared_ptr<PlayerScreenHooks> playerScreen_;
  std::shared_ptr<ui::Image> appBg_;
  std::atomic<int> curRotatation_{0};
  std::atomic<int> prevRotatation_{0};
  float freeSpace_ = 0;
};
