#pragma once

// The file list's fixture with a recording stand-in for the library screen
// that presents the details screen and the move picker, and a way to draw a
// screen into a window of either device kind.

#include <cairo.h>

#include <memory>
#include <string>
#include <vector>

#include "library/ModalScreenParent.h"
#include "platform/ui/Renderer.h"
#include "tests/library/FileListTestSupport.h"
#include "tests/support/ScreenPixels.h"

namespace modaltest {

struct RecordingParent : ModalScreenParent {
  int finished = 0;
  std::vector<std::shared_ptr<MediaItem>> updated;
  void moveFinished() override { ++finished; }
  void updateMediaItem(const std::shared_ptr<MediaItem>& item) override { updated.push_back(item); }
};

class ModalScreenFixture : public filelisttest::FileListFixture {
 protected:
  // The scanned item of that name in the library's current folder.
  std::shared_ptr<MediaItem> scannedItem(const std::string& name) {
    factory->initMedias_withDirectory(0, std::nullopt);
    for (const auto& item : factory->mediaItems())
      if (item->itemName() == name) return item;
    return nullptr;
  }
  // Shows the controller as the window's content, laid out.
  void present(const std::shared_ptr<ui::ViewController>& screen) {
    ui::ViewController::setRootViewController(*window, screen);
    window->layoutIfNeeded();
    driver.runPending();
  }
  // Draws the controller in a window of the device kind's screen size at
  // scale 2 and keeps the picture when PETREL_SCREENSHOT_DIR is set;
  // `show` puts the screen into the given window.
  template <typename Show>
  void keepPictures(const std::string& name, Show show) {
    for (const testsupport::DeviceScreen& k : testsupport::kDeviceScreens) {
      SCOPED_TRACE(k.name);
      base::Device::current().setKind(k.kind);
      auto shotWindow = std::make_shared<ui::Window>(k.frame);
      show(*shotWindow);
      shotWindow->layoutIfNeeded();
      driver.runPending();
      cairo_surface_t* surface = ui::Renderer::renderToSurface(*shotWindow, 2);
      ASSERT_TRUE(surface);
      testsupport::keepScreenshot(surface, name + "-" + k.name);
      cairo_surface_destroy(surface);
      ui::ViewController::setRootViewController(*shotWindow, nullptr);
    }
    base::Device::current().setKind(base::Device::Kind::Phone);
  }

  RecordingParent parent;
};

}  // namespace modaltest
