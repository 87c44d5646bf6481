/*
 * Drives a program's window on an X display: finds a top-level window by its exact size, copies
 * its pixels into cairo RGB24 surfaces, and sends pointer motion, clicks and wheel notches through
 * the XTEST extension. A Connection holds the display, the chosen window and its size; capture,
 * tap and scrollDown do nothing until findWindow has chosen a window. waitFor and waitStill build
 * on capture, polling until a test holds or two pictures match. The constructor installs an error
 * handler that ignores X errors, and the destructor restores the previous one.
 */
#include "tests/e2e/XWindowDriver.h"

#include <cstdint>
#include <cstring>
#include <thread>

// After the project's headers: Xlib's macros (None, Bool) collide with names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace {

using Clock = std::chrono::steady_clock;
// Pause between attempts in findWindow and waitFor.
constexpr auto kPollInterval = std::chrono::milliseconds(50);

// A window that goes away while it is read is an ordinary end of the
// program under test, not a reason for Xlib to end this process.
int ignoreXError(Display*, XErrorEvent*) { return 0; }

// A null on either side counts as different; heights and strides must match before the raw bytes
// are compared, and cairo needs the flush before its data is read.
bool samePicture(cairo_surface_t* a, cairo_surface_t* b) {
  if (!a || !b) return false;
  const int h = cairo_image_surface_get_height(a);
  const int stride = cairo_image_surface_get_stride(a);
  if (h != cairo_image_surface_get_height(b) || stride != cairo_image_surface_get_stride(b)) return false;
  cairo_surface_flush(a);
  cairo_surface_flush(b);
  return std::memcmp(cairo_image_surface_get_data(a), cairo_image_surface_get_data(b), size_t(h) * stride) == 0;
}

}  // namespace

struct XWindowDriver::Connection {
  Display* display = nullptr;
  Window window = 0;
  int width = 0, height = 0;
  XErrorHandler previousHandler = nullptr;
};

XWindowDriver::XWindowDriver(const std::string& display) : x_(std::make_unique<Connection>()) {
  x_->display = XOpenDisplay(display.c_str());
  // Xlib's handler is process-wide, so the earlier one is kept for the destructor to put back.
  x_->previousHandler = XSetErrorHandler(ignoreXError);
}

XWindowDriver::~XWindowDriver() {
  if (x_->display) XCloseDisplay(x_->display);
  XSetErrorHandler(x_->previousHandler);
}

// Needs both an open display and XTEST, which tap and scrollDown depend on.
bool XWindowDriver::connected() const {
  int event = 0, error = 0, major = 0, minor = 0;
  return x_->display && XTestQueryExtension(x_->display, &event, &error, &major, &minor);
}

bool XWindowDriver::findWindow(int width, int height, Limit limit) {
  if (!x_->display) return false;
  const auto deadline = Clock::now() + limit;
  do {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(x_->display, DefaultRootWindow(x_->display), &root, &parent, &children, &count)) {
      for (unsigned i = 0; i < count && !x_->window; ++i) {
        XWindowAttributes a{};
        // Only mapped, viewable windows of exactly the asked size match; a child that vanishes
        // makes XGetWindowAttributes fail, which the ignoring handler turns into a skip.
        if (XGetWindowAttributes(x_->display, children[i], &a) && a.map_state == IsViewable && a.width == width &&
            a.height == height)
          x_->window = children[i];
      }
      XFree(children);
    }
    if (x_->window) {
      x_->width = width;
      x_->height = height;
      return true;
    }
    std::this_thread::sleep_for(kPollInterval);
  } while (Clock::now() < deadline);
  return false;
}

XWindowDriver::Picture XWindowDriver::capture() {
  if (!x_->window) return nullptr;
  // A window that is gone or no longer fits the stored size makes XGetImage fail, and capture
  // gives nullptr.
  XImage* image = XGetImage(x_->display, x_->window, 0, 0, x_->width, x_->height, AllPlanes, ZPixmap);
  if (!image) return nullptr;
  Picture picture(cairo_image_surface_create(CAIRO_FORMAT_RGB24, x_->width, x_->height));
  unsigned char* data = cairo_image_surface_get_data(picture.get());
  const int stride = cairo_image_surface_get_stride(picture.get());
  // A 24-bit TrueColor visual: the pixel values are 0xRRGGBB as in RGB24.
  for (int y = 0; y < x_->height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(data + size_t(y) * stride);
    // Only the low 24 bits are kept; RGB24 leaves the top byte unused.
    for (int x = 0; x < x_->width; ++x) row[x] = static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xffffffu;
  }
  XDestroyImage(image);
  // Tells cairo its data was written directly.
  cairo_surface_mark_dirty(picture.get());
  return picture;
}

void XWindowDriver::moveTo(int x, int y) {
  int rootX = 0, rootY = 0;
  Window child = 0;
  // Window coordinates become root coordinates; screen -1 lets XTEST use the current screen.
  XTranslateCoordinates(x_->display, x_->window, DefaultRootWindow(x_->display), x, y, &rootX, &rootY, &child);
  XTestFakeMotionEvent(x_->display, -1, rootX, rootY, CurrentTime);
}

void XWindowDriver::click(unsigned button) {
  XTestFakeButtonEvent(x_->display, button, True, CurrentTime);
  XTestFakeButtonEvent(x_->display, button, False, CurrentTime);
}

void XWindowDriver::tap(int x, int y) {
  if (!x_->window) return;
  moveTo(x, y);
  click(Button1);
  // XSync waits until the server has handled the fake events, so a capture that follows sees their
  // effect.
  XSync(x_->display, False);
}

void XWindowDriver::scrollDown(int x, int y, int notches) {
  if (!x_->window) return;
  moveTo(x, y);
  // Button5 is the wheel-down button; each notch is one press and release.
  for (int i = 0; i < notches; ++i) click(Button5);
  XSync(x_->display, False);
}

// Returns the first capture that passes; null captures are skipped until the deadline.
XWindowDriver::Picture XWindowDriver::waitFor(const std::function<bool(cairo_surface_t*)>& ready, Limit limit) {
  const auto deadline = Clock::now() + limit;
  do {
    Picture picture = capture();
    if (picture && ready(picture.get())) return picture;
    std::this_thread::sleep_for(kPollInterval);
  } while (Clock::now() < deadline);
  return nullptr;
}

// Captures every 100ms and returns the later of two byte-identical pictures; gives nullptr if a
// capture fails or the picture still changes at the deadline.
XWindowDriver::Picture XWindowDriver::waitStill(Limit limit) {
  const auto deadline = Clock::now() + limit;
  Picture last = capture();
  while (last && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Picture next = capture();
    if (samePicture(last.get(), next.get())) return next;
    last = std::move(next);
  }
  return nullptr;
}
