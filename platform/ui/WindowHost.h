#pragma once

#include <memory>
#include <string>
#include <vector>
#include <cstdint>

#include "platform/ui/Geometry.h"

namespace base {
class Lifecycle;
class RunLoop;
}  // namespace base

namespace ui {

class View;
class Window;

// Puts the program's window on screen: an SDL2 window with one OpenGL ES
// 2.0 context that draws the views with external pixels and then the
// Cairo-drawn tree over them as one premultiplied texture. Headless it
// keeps the same window (tests drive it and render it to PNG) with no SDL.
//
// Input becomes touches (mouse press, drag, release; double click has tap
// count 2), typed text goes to the first responder, the wheel scrolls the
// view under the pointer; closing the window terminates the program.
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

  // Opens the SDL window unless headless; on failure logs why and stays
  // headless. Sets up the main screen and makes the window key.
  void open();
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

  // Tells one window GL context from the next: a number that changes each
  // time a window's context is made, 0 while there is none. Views that
  // keep GL objects in the window's context (made during the compositing
  // pass) compare it to know their names are still good.
  static uint64_t contextGeneration();

 private:
  struct Sdl;
  void openOnScreen();
  void composite(int& fbw, int& fbh);
  void drawExternalContent(View& view, int scale, int fbw, int fbh);
  // Finds which tiles of the drawn tree the changed areas (pixels) leave
  // covered, and remakes the tiles' vertices when that or the size changed.
  void updateTiles(const uint8_t* data, int stride, int w, int h, const std::vector<Rect>& changed, bool resized);
  void pumpEvents() { processEvents(); }
  void handleEvent(const void* sdlEvent);
  bool initGl();

  base::RunLoop& loop_;
  base::Lifecycle& lifecycle_;
  Options options_;
  std::shared_ptr<Window> window_;
  std::unique_ptr<Sdl> sdl_;
  // Tasks this host posts hold it weakly: one may still be queued when the
  // host goes away.
  std::shared_ptr<void> alive_ = std::make_shared<int>(0);
};

}  // namespace ui
