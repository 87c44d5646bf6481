/*
 * Moves the play position from the slider, the step buttons, a held step and a value gesture. Each
 * path first sets the item's current time, then calls applyPosition. applyPosition restarts a
 * transcoded play whose position lies outside its segment, moves the engine to the position, and
 * seeks the system player within its range. Stream items and missing items are never seeked.
 * SeekfinishTime stamps each seek end, and a later end within a second of it is dropped.
 */
#include "player/VideoDisplayViewController.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "app/DataHelper.h"
#include "engine/AvDecoderLib.h"
#include "engine/TAVDecoderShared.h"
#include "media/MediaItem.h"
#include "platform/ui/Slider.h"
#include "player/PlaybackSteps.h"
#include "player/VideoDisplayViewController_Helpers.h"

using namespace video_display;

// ----------------------------------------------------------------- seeking

namespace {
// A missing item counts as a stream, so the seek entry points leave on it.
bool isStream(const std::shared_ptr<MediaItem>& item) { return !item || item->spItem() == kItemStream; }
}  // namespace

// Slider drag start: the engine prepares to seek and the system player pauses.
void VideoDisplayViewController::positionStart() {
  if (isStream(mediaItem_) || ishared_ == nullptr) return;
  if (softwareActive()) {
    seekStarted_ = true;
    curDecoder_->codec_seek_prepare();
  }
  if (ishared_->isusing_sysplay && avplayer_) avplayer_->pauseAvplayer();
}

void VideoDisplayViewController::positionEnd() {
  if (isStream(mediaItem_) || ishared_ == nullptr) return;
  if (withinOneSecond(SeekfinishTime)) return;
  SeekfinishTime = now();
  const float value = positionSlider ? positionSlider->value() : 0.0f;
  // The slider fraction times the total gives seconds, e.g. 0.25 of 3600 gives 900.
  mediaItem_->setCurrentTime(static_cast<int>(value * static_cast<float>(mediaItem_->totalTime())));
  if (softwareActive()) seekStarted_ = false;
  applyPosition();
}

// A tap maps x onto the slider range, e.g. x 150 on width 300 with range 0 to 1 gives 0.5; it is
// ignored while the thumb is held or the width is zero.
void VideoDisplayViewController::sliderTapped(float x) {
  if (!positionSlider || positionSlider->isHighlighted()) return;
  const double width = positionSlider->bounds().width();
  if (width <= 0) return;
  const float lo = positionSlider->minimumValue(), hi = positionSlider->maximumValue();
  positionSlider->setValue_animated(lo + static_cast<float>(x / width) * (hi - lo), true);
  positionEnd();
}

void VideoDisplayViewController::SeekStart(ui::Control* sender) {
  if (isStream(mediaItem_) || ishared_ == nullptr) return;
  isForward_ = sender != nullptr && sender == forwardBtn.get();
  if (softwareActive()) curDecoder_->codec_seek_prepare();
  if (ishared_->isusing_sysplay && avplayer_) avplayer_->pauseAvplayer();
  stopTimer(seekTimer_);
  seekTimer_ = schedule(0.5, true, &VideoDisplayViewController::SeekTimerCheck);
}

// Each half-second tick while a step button is held moves the time one step through
// steppedPosition and refreshes the shown time.
void VideoDisplayViewController::SeekTimerCheck() {
  if (!seekTimer_ || !seekTimer_->isValid() || !mediaItem_) return;
  const int step = DataHelper::getStepValue();
  mediaItem_->setCurrentTime(
      PlaybackSteps::steppedPosition(mediaItem_->currentTime(), isForward_ ? step : -step, mediaItem_->totalTime()));
  updateMediaInfo();
}

// Release applies one more step, stops the repeat and then seeks.
void VideoDisplayViewController::SeekEnd(ui::Control* sender) {
  if (isStream(mediaItem_) || ishared_ == nullptr) return;
  SeekfinishTime = now();
  const int step = DataHelper::getStepValue();
  const bool forward = sender != nullptr && sender == forwardBtn.get();
  mediaItem_->setCurrentTime(
      PlaybackSteps::steppedPosition(mediaItem_->currentTime(), forward ? step : -step, mediaItem_->totalTime()));
  stopTimer(seekTimer_);
  applyPosition();
  updateMediaInfo();
  if (softwareActive()) showPlayPicture(true);
}

void VideoDisplayViewController::startSeeking() {
  if (isStream(mediaItem_) || ishared_ == nullptr) return;
  if (softwareActive()) curDecoder_->codec_seek_prepare();
  if (ishared_->isusing_sysplay && avplayer_) avplayer_->pauseAvplayer();
}

// Only moves the time and the slider without seeking; startPlayAfterForward applies it.
void VideoDisplayViewController::forwardByValue(float value) {
  if (isStream(mediaItem_)) return;
  isForward_ = value > 0;
  mediaItem_->setCurrentTime(
      PlaybackSteps::steppedPosition(mediaItem_->currentTime(), static_cast<int>(value), mediaItem_->totalTime()));
  setInfoLabelText_autoHide(mediaItem_->currentLocation(), true);
  const int total = mediaItem_->totalTime();
  updatePositionWithValue(total > 0 ? static_cast<float>(mediaItem_->currentTime()) / static_cast<float>(total) : 0.0f);
}

void VideoDisplayViewController::startPlayAfterForward() {
  if (isStream(mediaItem_) || ishared_ == nullptr) return;
  if (withinOneSecond(SeekfinishTime)) return;
  SeekfinishTime = now();
  applyPosition();
  if (softwareActive()) showPlayPicture(true);
}

void VideoDisplayViewController::applyPosition() {
  const int position = mediaItem_->currentTime();
  // Transcoding: a position before the segment or within 2 s of its end restarts the play, e.g.
  // for segment 60 to 120, 119 restarts and 100 seeks inside.
  if (ishared_->needtrancode && (position < mp4_starttime || position > mp4_endtime - 2)) {
    restartPlayback();
    return;
  }
  if (softwareActive()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    curDecoder_->codec_start(position * 1000);
  }
  if (ishared_->needtrancode && avplayer_ && softwareActive() && ishared_->need_sw_audio) {
    // Within the segment: the picture goes to the position on the
    // segment's own timeline and waits there for the sound.
    const int64_t intoMs = std::clamp<int64_t>(int64_t(position) * 1000 - mp4_starttime_ms, 0,
                                               int64_t(mp4_endtime) * 1000 - mp4_starttime_ms);
    avplayer_->seekTo(static_cast<double>(intoMs) / 1000.0);
    holdPictureForSound(mp4_starttime_ms + intoMs);
  } else if (ishared_->isusing_sysplay && avplayer_) {
    // Offset on the system player's timeline, kept within the range; in a non-transcoded system
    // play mp4_starttime is 0, so the offset is the position.
    int offset = position - mp4_starttime;
    if (position < mp4_starttime) offset = 0;
    if (position > mp4_endtime) offset = mp4_endtime - mp4_starttime;
    avplayer_->seekTo(offset);
    avplayer_->continueAvPlay();
    // A seek that was not preceded by a press (a remote "next") has no
    // saved rate to go back to: play at the screen's speed.
    if (!avplayer_->isPlaying()) avplayer_->setPlaybackRate(playSpeed_.load());
  }
  // The cues reopen at the new position.
  resetSubtitle();
}
