/*
 * Null-tolerant wrappers for the player screen: each setter does nothing when its target is empty.
 * Alongside them are lookups of localized text and named pictures.
 */
#pragma once

// Small helpers the player screen's sources share.

#include <memory>
#include <string>

#include "platform/base/Bundle.h"
#include "platform/base/Timer.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace video_display {

inline std::string L(const std::string& key) { return base::Bundle::main().localizedString(key); }

inline std::shared_ptr<ui::Image> picture(const char* name) { return ui::Image::imageNamed(name); }

inline void setButtonPicture(const std::shared_ptr<ui::Button>& button, const char* name) {
  if (button) button->setImage_forState(picture(name), ui::ControlStateNormal);
}

inline void setText(const std::shared_ptr<ui::Label>& label, const std::string& text) {
  if (label) label->setText(text);
}

inline void setAlpha(const std::shared_ptr<ui::View>& view, double alpha) {
  if (view) view->setAlpha(alpha);
}

inline void setHidden(const std::shared_ptr<ui::View>& view, bool hidden) {
  if (view) view->setHidden(hidden);
}

// Invalidates only a still-valid timer but always clears the caller's pointer, so a second call
// does nothing and the slot is free for the next schedule.
inline void stopTimer(std::shared_ptr<base::Timer>& timer) {
  if (timer && timer->isValid()) timer->invalidate();
  timer.reset();
}

inline bool isAddress(const std::string& path) { return path.find("://") != std::string::npos; }

}  // namespace video_display
