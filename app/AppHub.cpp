#include "app/AppHub.h"

#include "app/AppConfig.h"
#include "app/DataHelper.h"
#include "engine/AvDecoderLib.h"
#include "library/MediaFactory.h"
#include "library/MediaItem.h"
#include "platform/base/Format.h"
#include "platform/ui/Image.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace {

// Background pictures are numbered 0 to 6.
constexpr int kBackgroundCount = 7;
// A quarter turn short of a whole one: the landscape orientations turn the
// video by three quarters.
constexpr double kThreeQuarterTurn = 4.712389;

// The second screen's first widest mode, made current; nullptr without one.
const ui::ScreenMode* widestMode(ui::Screen& screen) {
  const ui::ScreenMode* best = nullptr;
  for (const ui::ScreenMode& mode : screen.availableModes())
    if (!best || mode.size.width > best->size.width) best = &mode;
  return best;
}

// The video's size on an external screen of the given mode size.
ui::Size tvOutSize(double W, double H, bool useDefault) {
  if (useDefault) return {W, H};
  ui::Size size{640, 480};
  if (W > 1000)
    size = {1024, 768};
  else if (W > 700)
    size = {800, 600};
  // Dual-core devices drive the whole mode.
  if (AppConfig::getNumberOfCores() == 2) size = {W, H};
  return size;
}

}  // namespace

AppHub::~AppHub() = default;

bool AppHub::shouldAutorotateToInterfaceOrientation(int orientation) {
  curRotatation_ = orientation;
  return true;
}

void AppHub::selectBgByIndex(int index) {
  appBg_ = index >= 0 && index < kBackgroundCount
               ? ui::Image::imageNamed(base::stringWithFormat("Background%d.png", index))
               : nullptr;
  showBackground();
}

void AppHub::refreshMediaDataWithDirectory(const std::optional<std::string>& directory) {
  if (mediaFactory_) mediaFactory_->initMedias_withDirectory(1, directory);
}

void AppHub::reloadMediaDataWithDirectory(const std::optional<std::string>& directory) {
  if (avDecoder_) {
    // Only the play state: the workers write the rest of the record.
    const int32_t playing = avDecoder_->get_shareinfo()->iPlaying.load();
    if (playing == 1 || playing == 2) return;
  }
  if (mediaFactory_) mediaFactory_->initMedias_withDirectory(0, directory);
}

bool AppHub::activateTVOut_withDefault(const std::shared_ptr<ui::View>& view, bool useDefault) {
  const std::vector<ui::Screen*> screens = ui::Screen::screens();
  if (screens.size() < 2 || !view) return false;
  ui::Screen& external = *screens[1];
  double W = 0, H = 0;
  if (const ui::ScreenMode* mode = widestMode(external)) {
    const ui::ScreenMode chosen = *mode;  // setCurrentMode may not keep the list's storage
    W = chosen.size.width;
    H = chosen.size.height;
    external.setCurrentMode(chosen);
  }
  if (!externalWindow_) externalWindow_ = std::make_shared<ui::Window>();
  externalWindow_->setFrame(ui::Rect(0, 0, W, H));
  externalWindow_->setUserInteractionEnabled(false);
  externalWindow_->setScreen(&external);

  view->setCenter(ui::Point{W / 2, H / 2});
  view->setAutoresizingMask(ui::ViewAutoresizingFlexibleWidth | ui::ViewAutoresizingFlexibleHeight);
  const ui::Size size = tvOutSize(W, H, useDefault);
  view->setFrame(ui::Rect((W - size.width) / 2, (H - size.height) / 2, size.width, size.height));

  externalWindow_->addSubview(view);
  externalWindow_->setHidden(false);
  externalWindow_->makeKeyAndVisible();
  externalWindow_->bringSubviewToFront(view.get());
  return true;
}

void AppHub::activateDeviceScreen(const std::shared_ptr<ui::View>& view) {
  if (!view) return;
  view->removeFromSuperview();
  if (externalWindow_) externalWindow_->setHidden(true);
  if (!window_) return;
  window_->addSubview(view);
  window_->setHidden(false);
  const ui::Rect frame = window_->frame();
  view->setFrame(ui::Rect(0, 0, frame.width(), frame.height()));
  view->setCenter(window_->center());
  if (navigationController_) window_->addSubview(navigationController_->view());
  window_->makeKeyAndVisible();
}

void AppHub::refreshFrames(const std::shared_ptr<ui::View>& view) {
  const std::vector<ui::Screen*> screens = ui::Screen::screens();
  if (screens.size() < 2 || !view) return;
  ui::Screen& external = *screens[1];
  double W = 0, H = 0;
  if (const ui::ScreenMode* mode = widestMode(external)) {
    const ui::ScreenMode chosen = *mode;
    W = chosen.size.width;
    H = chosen.size.height;
    external.setCurrentMode(chosen);
  }
  if (!externalWindow_) externalWindow_ = std::make_shared<ui::Window>();
  externalWindow_->setFrame(ui::Rect(0, 0, W, H));
  view->setFrame(externalWindow_->frame());
  view->setCenter(externalWindow_->center());
  const int orientation = curRotatation_.load();
  if (orientation == 3)
    view->setTransform(ui::AffineTransform::rotation(kThreeQuarterTurn));
  else if (orientation == 4)
    view->setTransform(ui::AffineTransform::rotation(-kThreeQuarterTurn));
  externalWindow_->addSubview(view);
  externalWindow_->setHidden(false);
  externalWindow_->makeKeyAndVisible();
  externalWindow_->bringSubviewToFront(view.get());
}

std::string AppHub::applicationDocumentsDirectory() const { return DataHelper::getHomeDirectory(); }

void AppHub::installHandOuts() {
  DataHelper::setMediaFactoryProvider([]() -> MediaFactory* {
    AppHub* hub = AppConfig::getCurrentInstance();
    return hub ? hub->mediaFactory().get() : nullptr;
  });
}

PlayRequest AppHub::playRequestFor(const MediaItem& item) {
  PlayRequest request;
  request.mediaPath = item.mediaPath().value_or("");
  request.spItem = item.spItem();
  request.width = item.width();
  request.height = item.height();
  request.currentTime = item.currentTime();
  request.videoIndex = item.videoIndex();
  request.audioIndex = item.audioIndex();
  request.subtitleIndex = item.subtitleIndex();
  request.videoValid = item.videoValid();
  request.ishw = item.ishw();
  request.numberOfCores = AppConfig::getNumberOfCores();
  request.iosVersion = AppConfig::getIOSVersion();
  request.isChinese = AppConfig::isChinese();
  request.useDeblock = DataHelper::useDeblock();
  return request;
}

void AppHub::previewItem(AvDecoderLib& decoder, MediaItem& item) {
  MediaPreview preview;
  preview.mediaPath = item.mediaPath().value_or("");
  preview.fileSize = item.fileSize();
  preview.width = item.width();
  preview.height = item.height();
  preview.totalTime = item.totalTime();
  preview.videoInfo = item.videoInfo();
  preview.audioInfo = item.audioInfo();
  preview.videoValid = item.videoValid();
  preview.audioValid = item.audioValid();
  decoder.codec_get_preview(preview);
  item.setWidth(preview.width);
  item.setHeight(preview.height);
  item.setTotalTime(preview.totalTime);
  item.setVideoInfo(preview.videoInfo);
  item.setAudioInfo(preview.audioInfo);
  item.setVideoValid(preview.videoValid);
  item.setAudioValid(preview.audioValid);
}
