#pragma once

#include <memory>
#include <string>

#include "platform/web/WebEngine.h"

namespace web {

// A WebEngine over WPE WebKit: the engine runs in processes of its own and
// draws off-screen into shared memory; each finished picture is copied once
// and kept for the view to draw.
class WpeEngine : public WebEngine {
 public:
  static std::unique_ptr<WebEngine> make(WebEngineClient& client, uint32_t width, uint32_t height, double scale,
                                         std::string* error);
  ~WpeEngine() override;
  WpeEngine(const WpeEngine&) = delete;
  WpeEngine& operator=(const WpeEngine&) = delete;

  void loadURI(const std::string& url) override;
  void loadHTML(const std::string& html, const std::string& baseURL) override;
  void runScript(const std::string& script, std::function<void(std::optional<std::string>)> done) override;
  std::string url() const override;
  bool isLoading() const override;
  cairo_surface_t* picture() const override;
  double scale() const override { return scale_; }
  void resize(uint32_t width, uint32_t height) override;
  bool click(int x, int y) override;
  bool scroll(int x, int y, double dx, double dy) override;

  struct Objects;  // the engine's objects; public for their C callbacks only

 private:
  WpeEngine(WebEngineClient& client, uint32_t width, uint32_t height, double scale);

  std::unique_ptr<Objects> objects_;
  const double scale_;
};

}  // namespace web
