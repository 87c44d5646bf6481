#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/web/WebViewDelegate.h"

typedef struct _cairo_surface cairo_surface_t;

namespace web {

// What a web engine tells the view it serves, on the main thread.
class WebEngineClient {
 public:
  virtual ~WebEngineClient() = default;
  // Every navigation of the main frame: whether it is loaded.
  virtual bool engineShouldLoad(const std::string& url, NavigationType type) = 0;
  virtual void engineDidStartLoad() = 0;
  virtual void engineDidFinishLoad() = 0;
  // A load that did not come through (`url` as the engine has it, with any
  // credentials); false lets the engine show its own error page.
  virtual bool engineDidFailLoad(const std::string& url, const std::string& reason) = 0;
  virtual void enginePictureArrived() = 0;
  // Something worth a line in the program's log.
  virtual void engineWarning(const std::string& text) = 0;
};

// One page's engine, made by the web engine module (see WebEngineModule)
// for a WebView, which draws its pictures and passes on its input. Main
// thread only; the GLib main context must be turned (MainContextPump).
class WebEngine {
 public:
  virtual ~WebEngine() = default;
  virtual void loadURI(const std::string& url) = 0;
  // A document of the program's own: no navigation the client is asked about.
  virtual void loadHTML(const std::string& html, const std::string& baseURL) = 0;
  // `done` hears the value as text, or nullopt when the script did not run
  // or threw; never after the engine is gone.
  virtual void runScript(const std::string& script, std::function<void(std::optional<std::string>)> done) = 0;
  virtual std::string url() const = 0;
  virtual bool isLoading() const = 0;
  // The latest picture, in pixels at scale(); nullptr before the first.
  virtual cairo_surface_t* picture() const = 0;
  virtual double scale() const = 0;
  // The view's size in points.
  virtual void resize(uint32_t width, uint32_t height) = 0;
  // Input at a point in pixels; false when the engine takes none (it has
  // let its view go).
  virtual bool click(int x, int y) = 0;
  virtual bool scroll(int x, int y, double dx, double dy) = 0;
};

}  // namespace web
