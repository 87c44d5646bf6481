#pragma once

#include <memory>
#include <string>
#include <vector>
#include <cstdint>

#include "platform/ui/Geometry.h"
#include "platform/ui/Touch.h"

namespace base {
class Lifecycle;
class RunLoop;
}  // namespace base

namespace ui {

class AutoRotator;
class Screen;
class View;
class Window;

// Puts the program's window on screen: an SDL2 window with one OpenGL ES
// 2.0 context that draws the views with external pixels and then the
// Cairo-drawn tree over them as one premultiplied texture. On a software
// GL that can copy part of its back buffer to the window, the frame is
// kept and each frame draws and shows only what changed (the tree's
// repaints, and what views with external pixels say changed). Headless it
// keeps the same window (tests drive it and render it to PNG) with no SDL.
//
// Input becomes touches (mouse press, drag, release; double click has tap
// count 2), typed text goes to the first responder, the wheel scrolls the
// view under the pointer; closing the window terminates the program;
// resizing it lays the screens out again for the new size. The
// keyboard's media keys become remote-control events; Ctrl+Left and
// Ctrl+Right turn the device a quarter (the interface follows when the
// visible controller allows it). While the application's idle timer is
// disabled the desktop's screen saver is held off.
//
// Displays past the first become external screens (Screen::screens()); a
// window put on one of them and shown is drawn in a borderless window that
// fills that display, with a GL context of its own, until it is hidden.
// Nothing is drawn and no CPU is used while nothing changes.
class WindowHost {
 public:
  struct Options {
    Size size{768, 1024};  // points
    int scale = 1;         // pixels per point
    bool headless = false;
    bool selfTest = false;  // show the toolkit's plain test tree
    std::string title = "Petrel";
  };

  WindowHost(base::RunLoop& loop, base::Lifecycle& lifecycle, Options options);
  ~WindowHost();
  WindowHost(const WindowHost&) = delete;
  WindowHost& operator=(const WindowHost&) = delete;

  // Sets up the main screen and makes the window key, then opens the SDL
  // window unless headless (on failure it logs why and stays headless).
  void open();
  // The window's size in points and its scale: as asked, unless the
  // screen's work area cannot show that many pixels (then the largest
  // scale that fits, else scale 1 and the work area's size). Known from
  // prepare() on; tests call the pure rule.
  struct Fit {
    int scale = 1;
    Size size;
  };
  static Fit fitToWorkArea(Size points, int scale, Size workAreaPixels);
  int scale() const { return options_.scale; }
  // The two halves of open(), for a program that fills the window before
  // it goes on screen: the first picture then already shows its content.
  void prepare();
  void showOnScreen();
  bool isHeadless() const;
  Window& window() const;
  // Frames presented so far (0 headless).
  long framesPresented() const;
  // Draws a frame now when something changed (windowed only).
  void renderFrame();
  // Handles the window system's pending events now.
  void processEvents();
  // Composites a frame as renderFrame() does and reads it back as RGBA
  // rows from the top, without showing it (a snapshot: the one read-back
  // of the window). False when headless.
  bool capture(std::vector<uint8_t>& rgba, int& width, int& height);

  // The remote-control command of a media key (an SDL key code), None for
  // any other key.
  static EventSubtype remoteControlSubtypeForKey(int32_t sdlKeycode);
  // Turns the window's interface as the device turns.
  AutoRotator& autoRotator() const { return *rotator_; }
  // Tells one window GL context from the next: a number that changes each
  // time a window's context is made, 0 while there is none. Views that
  // keep GL objects in the window's context (made during the compositing
  // pass) compare it to know their names are still good.
  static uint64_t contextGeneration();

 private:
  struct Sdl;
  struct SdlVideo;
  struct External;
  // The displays past the first as external screens, connected anew.
  void syncDisplays();
  void disconnectDisplays();
  void windowVisibilityChanged(Window& window);
  void openExternal(Window& window, int display);
  void renderExternal(External& output);
  // Starts SDL's video once; false (and logged why) when there is no display.
  bool startVideo();
  void fitToScreen();
  void openOnScreen();
  // The desktop resized the window to this many points.
  void resizeTo(double width, double height);
  void composite(int& fbw, int& fbh);
  void drawExternalContent(View& view, int scale, int fbw, int fbh);
  // What the next frame draws, in pixels from the top left: the whole
  // framebuffer unless the frame is kept, else what the tree (`changed`)
  // and the views with external pixels changed; empty when nothing did.
  Rect frameDamage(const std::vector<Rect>& changed, int scale, int fbw, int fbh);
  static void addExternalDamage(View& view, int scale, int fbw, int fbh, Rect& damage);
  // Whether a shown view with opaque external pixels covers the whole
  // framebuffer of `fbw` x `fbh`.
  static bool opaqueContentCovers(const View& view, int scale, int fbw, int fbh);
  // Finds which tiles of the drawn tree the changed areas (pixels) leave
  // covered, and remakes the tiles' vertices when that or the size changed.
  void updateTiles(const uint8_t* data, int stride, int w, int h, const std::vector<Rect>& changed, bool resized);
  void pumpEvents() { processEvents(); }
  void handleEvent(const void* sdlEvent);
  void handleKey(int32_t key, uint16_t mod, double timestamp);
  bool initGl();

  base::RunLoop& loop_;
  base::Lifecycle& lifecycle_;
  Options options_;
  std::shared_ptr<Window> window_;
  std::unique_ptr<AutoRotator> rotator_;
  std::unique_ptr<SdlVideo> video_;
  std::unique_ptr<Sdl> sdl_;
  // Main thread only: the external screens this host connected, each with
  // its SDL display, and the windows shown on them.
  std::vector<std::pair<Screen*, int>> displays_;
  std::vector<std::unique_ptr<External>> externals_;
  bool selfTestShown_ = false;
  // Tasks this host posts hold it weakly: one may still be queued when the
  // host goes away.
  std::shared_ptr<void> alive_ = std::make_shared<int>(0);
};

}  // namespace ui
