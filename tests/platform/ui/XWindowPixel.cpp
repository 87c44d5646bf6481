#include "tests/platform/ui/XWindowPixel.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace testsupport {
namespace {

// The first top-level window of `display` titled `title`, on any of its
// screens; 0 when none is.
Window findTopLevel(Display* display, const std::string& title) {
  Window found = 0;
  for (int screen = 0; screen < ScreenCount(display) && !found; ++screen) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    XQueryTree(display, RootWindow(display, screen), &root, &parent, &children, &count);
    for (unsigned i = 0; i < count && !found; ++i) {
      char* name = nullptr;
      if (!XFetchName(display, children[i], &name) || !name) continue;
      if (title == name) found = children[i];
      XFree(name);
    }
    if (children) XFree(children);
  }
  return found;
}

}  // namespace

// A window not (yet) viewable answers a read with an error: no pixel, not
// the end of the test.
int ignoreXError(Display*, XErrorEvent*) { return 0; }

std::optional<std::array<int, 3>> xWindowPixel(const std::string& title, int x, int y) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return std::nullopt;
  std::optional<std::array<int, 3>> found;
  const Window window = findTopLevel(display, title);
  const XErrorHandler previous = XSetErrorHandler(ignoreXError);
  XImage* image = window ? XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap) : nullptr;
  XSync(display, False);
  XSetErrorHandler(previous);
  if (image) {
    const unsigned long p = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    found = std::array<int, 3>{int((p >> 16) & 0xff), int((p >> 8) & 0xff), int(p & 0xff)};
  }
  XCloseDisplay(display);
  return found;
}

bool resizeXWindow(const std::string& title, int width, int height) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  const Window window = findTopLevel(display, title);
  if (window) XResizeWindow(display, window, unsigned(width), unsigned(height));
  XSync(display, False);
  XCloseDisplay(display);
  return window != 0;
}

std::optional<std::array<int, 2>> xWindowSize(const std::string& title) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return std::nullopt;
  std::optional<std::array<int, 2>> size;
  XWindowAttributes a{};
  if (const Window window = findTopLevel(display, title); window && XGetWindowAttributes(display, window, &a))
    size = std::array<int, 2>{a.width, a.height};
  XCloseDisplay(display);
  return size;
}

}  // namespace testsupport
