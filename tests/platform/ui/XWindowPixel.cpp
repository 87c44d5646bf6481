#include "tests/platform/ui/XWindowPixel.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace testsupport {

std::optional<std::array<int, 3>> xWindowPixel(const std::string& title, int x, int y) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return std::nullopt;
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  std::optional<std::array<int, 3>> found;
  XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
  for (unsigned i = 0; i < count && !found; ++i) {
    char* name = nullptr;
    if (!XFetchName(display, children[i], &name) || !name) continue;
    const bool match = title == name;
    XFree(name);
    XImage* image = match ? XGetImage(display, children[i], x, y, 1, 1, AllPlanes, ZPixmap) : nullptr;
    if (!image) continue;
    const unsigned long p = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    found = std::array<int, 3>{int((p >> 16) & 0xff), int((p >> 8) & 0xff), int(p & 0xff)};
  }
  if (children) XFree(children);
  XCloseDisplay(display);
  return found;
}

}  // namespace testsupport
