#pragma once

#include <cairo.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

// Drives a program's top-level window on an X display as a person would:
// pointer presses and wheel turns go through the XTest extension as real
// input events, and the window's picture is read back from the server.
class XWindowDriver {
 public:
  struct SurfaceCloser {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
  };
  using Picture = std::unique_ptr<cairo_surface_t, SurfaceCloser>;
  using Limit = std::chrono::milliseconds;

  explicit XWindowDriver(const std::string& display);
  ~XWindowDriver();
  XWindowDriver(const XWindowDriver&) = delete;
  XWindowDriver& operator=(const XWindowDriver&) = delete;

  // Whether the display is open and has the XTest extension.
  bool connected() const;

  // Waits for a shown top-level window of the given size; answers whether
  // one appeared in time.
  bool findWindow(int width, int height, Limit limit);

  // The window's picture (RGB24), or null once the window is gone.
  Picture capture();

  // A press and release of the left button at a point of the window.
  void tap(int x, int y);
  // Turns the wheel `notches` steps towards the user (scrolls down) with
  // the pointer at a point of the window.
  void scrollDown(int x, int y, int notches);

  // Reads the window's picture until `ready` holds for it or `limit`
  // passes. Answers the last picture read when it held, null otherwise.
  Picture waitFor(const std::function<bool(cairo_surface_t*)>& ready, Limit limit);
  // Waits until two pictures read 100 ms apart are the same (what moved
  // has come to rest) and answers the last one; null when it never rests.
  Picture waitStill(Limit limit);

 private:
  void moveTo(int x, int y);
  void click(unsigned button);

  struct Connection;
  std::unique_ptr<Connection> x_;
};
