/*
 * Measures a conversion's progress on the main run loop. startCheckTimer refuses a missing or
 * empty source, then schedules a repeating 100 ms timer whose callback, CheckConvertProcess, turns
 * the ratio of result size to source size into perc and reports it to the delegate.
 */
#include "engine/ConvertItem.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>

#include "platform/base/Logger.h"
#include "platform/base/RunLoop.h"

namespace {
constexpr base::Logger kLog("engine/convert");
}

// Stops the timer, whose callback captures this, before the object goes.
ConvertItem::~ConvertItem() { stopCheckTimer(); }

double ConvertItem::fileSize(const std::string& path) {
  struct stat st {};
  // A stat failure, a directory or any other non-regular file counts as size 0.
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  return static_cast<double>(st.st_size);
}

bool ConvertItem::startCheckTimer() {
  if (fileSize(srcPath) <= 0) {
    kLog.warn("not converting %s: the source is missing or empty", srcPath.c_str());
    return false;
  }
  perc = 0;
  stopCheckTimer();
  base::RunLoop* loop = base::RunLoop::main();
  if (!loop) return false;
  checkTimer_ =
      loop->scheduleTimer(std::chrono::milliseconds(100), true, [this](base::Timer&) { CheckConvertProcess(); });
  return true;
}

void ConvertItem::CheckConvertProcess() {
  if (!srcPath.empty() && !dstPath.empty()) {
    const double source = fileSize(srcPath);
    // The cap keeps 1.0 for a finished job: a 600-byte result of a 500-byte source still shows
    // 0.99.
    if (source > 0) perc = static_cast<float>(std::min(fileSize(dstPath) / source, 0.99));
  }
  if (finished) {
    perc = 1.0f;
    stopCheckTimer();
  }
  if (del) del->updateConvertStatus(*this);
}

void ConvertItem::stopCheckTimer() {
  if (checkTimer_ && checkTimer_->isValid()) checkTimer_->invalidate();
  checkTimer_.reset();
}

bool ConvertItem::checking() const { return checkTimer_ && checkTimer_->isValid(); }
