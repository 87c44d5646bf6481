#pragma once

#include <memory>

#include "shell/LaunchedHub.h"

namespace ui {
class ImageView;
}

// The hub on a pad: the background picture is the image of a view of its
// own behind the screens.
class AppDelegate_Pad : public LaunchedHub {
 public:
  AppDelegate_Pad() = default;
  ~AppDelegate_Pad() override;

  // The delegate stored at launch; null when the program runs as a phone.
  static AppDelegate_Pad* getInstance() { return static_cast<AppDelegate_Pad*>(launched(true)); }
  static void setInstance(AppDelegate_Pad* delegate);

  const std::shared_ptr<ui::ImageView>& imgBgView() const { return imgBgView_; }
  void setImgBgView(std::shared_ptr<ui::ImageView> view) { imgBgView_ = std::move(view); }

  bool application_didFinishLaunchingWithOptions() override;

 protected:
  void showBackground() override;

 private:
  std::shared_ptr<ui::ImageView> imgBgView_;
};
