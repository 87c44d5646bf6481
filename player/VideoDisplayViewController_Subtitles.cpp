/*
 * Shows subtitles and handles the audio and subtitle track choosers and the subtitle delay panel.
 * resetSubtitle loads a sidecar file into a StHelper. startSubtitleTimer calls drawSubtitle every
 * 0.1 s, which takes text from that helper or from embedded packets and lays it out with
 * placeSubtitle. A choice in a chooser writes a stream index into the item, and
 * restartForTrackChoice then restarts the play at the shown position. The delay buttons step the
 * item's delay: pressing starts a repeating timer, and releasing stops it and steps once more.
 */
#include "player/VideoDisplayViewController.h"

#include <algorithm>
#include <cstdlib>

#include "app/AppConfig.h"
#include "app/DataHelper.h"
#include "app/MenuDestinations.h"
#include "engine/AvDecoderLib.h"
#include "engine/TAVDecoderContext.h"
#include "engine/TAVDecoderShared.h"
#include "engine/ThreadVideo.h"
#include "media/MediaItem.h"
#include "platform/base/Format.h"
#include "platform/ui/TextField.h"
#include "player/SelectorViewController.h"
#include "player/StHelper.h"
#include "player/SubtitleLabel.h"
#include "player/SubtitlePacketParser.h"
#include "player/VideoDisplayViewController_Helpers.h"

using namespace video_display;

// Rebuilds the sidecar helper at the item's current time, in seconds times 1000: 75 s gives 75000
// ms.
void VideoDisplayViewController::resetSubtitle() {
  embeddedCues_.clear();  // cues read before a seek are not due after it
  // With subtitles off or no item, only the embedded cues are dropped.
  if (!DataHelper::useSubtitle() || !mediaItem_) return;
  sh_ = std::make_unique<StHelper>();
  sh_->setStEncoding(mediaItem_->encoding().value_or("Auto"));
  const int startMs = mediaItem_->currentTime() * 1000;
  if (externalSubtitle) {
    sh_->initSubtitleDirectly_withTime(externalSubtitle, startMs);
    return;
  }
  // A subtitle is looked for by the item name, or by its path when the item has no name.
  const std::string name = mediaItem_->itemName().value_or(mediaItem_->mediaPath().value_or(""));
  sh_->initSubTitle_withTime(name, startMs);
}

// ------------------------------------------------ subtitles and track choice

namespace {

// Packets taken in one subtitle tick at most: a burst of cues due together
// is taken at once, a flood cannot hold the main thread.
constexpr int kSubtitlePacketsPerTick = 8;
// One tick serves both the draw timer and the repeat of a held delay button. A button held for 1 s
// repeats about 10 times, which moves the delay by about 5 s at the step below.
constexpr double kSubtitleTick = 0.1;
constexpr float kSubtitleDelayStep = 0.5f;
// Rows of the audio chooser are this high, plus room for its title.
constexpr double kChooserRowHeight = 30;
// Three tracks make a box 30 × 3 + 50 = 140 high.
constexpr double kChooserHeaderRoom = 50;

// One factory for all controllers; it stays empty until setSubtitlePickerFactory is called.
VideoDisplayViewController::SubtitlePickerFactory& subtitlePickerFactory() {
  static VideoDisplayViewController::SubtitlePickerFactory factory;
  return factory;
}

}  // namespace

// The new factory is used only by a controller that has not yet made its picker.
void VideoDisplayViewController::setSubtitlePickerFactory(SubtitlePickerFactory factory) {
  subtitlePickerFactory() = std::move(factory);
}

void VideoDisplayViewController::declareSubtitleOutlets() {
  outlet("subtitleView", subtitleView);
  outlet("selectorView", selectorView);
  outlet("subtitleTrackView", subtitleTrackView);
  outlet("txtSubtitleDelay", txtSubtitleDelay);
  outlet("lbSubtitleDelay", lbSubtitleDelay);
  outlet("btnSubtitleIncreaseDelay", btnSubtitleIncreaseDelay);
  outlet("btnSubtitleDecreaseDelay", btnSubtitleDecreaseDelay);
  outlet("btnCloseSubtitle", btnCloseSubtitle);
}

void VideoDisplayViewController::declareSubtitleActions() {
  // Adapts a member with no arguments to the action signature; the control and event are ignored.
  auto on = [this](const char* name, void (VideoDisplayViewController::*fn)()) {
    action(name, [this, fn](ui::Control*, ui::Event*) { (this->*fn)(); });
  };
  on("btnAudioClick:", &VideoDisplayViewController::btnAudioClick);
  on("btnSubtitleClick:", &VideoDisplayViewController::btnSubtitleClick);
  on("btnSubtitleIncreaseDown:", &VideoDisplayViewController::btnSubtitleIncreaseDown);
  on("btnSubtitleIncreaseUp:", &VideoDisplayViewController::btnSubtitleIncreaseUp);
  on("btnSubtitleDecreaseDown:", &VideoDisplayViewController::btnSubtitleDecreaseDown);
  on("btnSubtitleDecreaseUp:", &VideoDisplayViewController::btnSubtitleDecreaseUp);
  on("btnCloseSubtitleClick:", &VideoDisplayViewController::btnCloseSubtitleClick);
  on("btnLoadSubtitleClick:", &VideoDisplayViewController::btnLoadSubtitleClick);
  on("textFieldDone:", &VideoDisplayViewController::textFieldDone);
}

// Each play: the cues of the last one go, the style is read again.
void VideoDisplayViewController::prepareSubtitlesForPlay() {
  // The delay is written with %f (six decimals) here; btnSubtitleClick rewrites it with one
  // decimal when the panel opens.
  style_ = SubtitleStyle::fromSettings();
  embeddedCues_.clear();
  if (txtSubtitleDelay && mediaItem_)
    txtSubtitleDelay->setText(base::stringWithFormat("%f", static_cast<double>(mediaItem_->subtitleDelay())));
  hideTrackChooser();
}

// Each chooser holds the shared row vector, so later clears and fills of trackArray or
// subtitleArray show on reload. Only the subtitle chooser offers "None". Each is made only once.
void VideoDisplayViewController::makeTrackChoosers() {
  auto make = [this](const std::shared_ptr<std::vector<std::string>>& rows, bool subtitle,
                     const std::shared_ptr<ui::View>& container) {
    auto chooser = std::make_shared<SelectorViewController>();
    chooser->setSelectorParent(this);
    chooser->setSelectorArray(rows);
    chooser->setUseNoneOption(subtitle);
    chooser->setIsSubtitle(subtitle);
    if (container) {
      container->addSubview(chooser->view());
      chooser->adjustFrameSize(container->bounds().size);
    }
    return chooser;
  };
  if (!selectorViewController_track) selectorViewController_track = make(trackArray, false, selectorView);
  if (!selectorViewController_Subtitle) selectorViewController_Subtitle = make(subtitleArray, true, subtitleTrackView);
  hideTrackChooser();
  setHidden(subtitleView, true);
  // Makes the controller the text field's delegate, so textFieldShouldReturn is called.
  if (txtSubtitleDelay) txtSubtitleDelay->setDelegate(this);
}

// The audio chooser and its box: a box left shown without its list would
// sit over the video as an empty dark panel.
void VideoDisplayViewController::hideTrackChooser() {
  if (selectorViewController_track) setHidden(selectorViewController_track->view(), true);
  if (!selectorView) return;
  selectorView->setUserInteractionEnabled(false);
  selectorView->setHidden(true);
}

void VideoDisplayViewController::startSubtitleTimer() {
  // Any running timer is stopped first, so at most one draw timer runs. A stream returns after
  // that stop and gets none.
  stopSubtitleTimer();
  if (mediaItem_ && mediaItem_->spItem() == kItemStream) return;  // streams show no subtitles
  subtitleTimer_ = schedule(kSubtitleTick, true, &VideoDisplayViewController::subtitleTimerCheck);
}

void VideoDisplayViewController::subtitleTimerCheck() { drawSubtitle(); }

void VideoDisplayViewController::stopSubtitleTimer() { stopTimer(subtitleTimer_); }

// Delay is added: a pts of 10000 ms with a 2.0 s delay gives 12000. Past the end of a known total,
// 101000 in a 100 s item becomes 97000. Below zero becomes 0. Callers have already checked
// ishared_ and the item.
int64_t VideoDisplayViewController::subtitleTime() const {
  double ms = 0;
  if (ishared_->isusing_sysplay && avplayer_)
    ms = mp4_starttime_ms + avplayer_->getCurrentPlaybackTimeInSeconds() * 1000.0;
  else
    ms = static_cast<double>(ishared_->display_pts.load());
  int64_t t = static_cast<int64_t>(ms + static_cast<double>(mediaItem_->subtitleDelay()) * 1000.0);
  const int64_t total = static_cast<int64_t>(mediaItem_->totalTime()) * 1000;
  if (total > 0 && t > total) t = total - 3000;
  return std::max<int64_t>(t, 0);
}

void VideoDisplayViewController::drawSubtitle() {
  if (!mediaItem_ || ishared_ == nullptr || !isVideoPlaying()) return;
  const int64_t t = subtitleTime();
  // Source order: sidecar cues first; then nothing when an external file is set without cues or no
  // track is chosen (index < 0); else the embedded track.
  if (sh_ && sh_->hasST()) {
    std::string cue;
    sh_->getMatchedSubTitle_toSt(t, cue);
    stContent = SubtitlePacketParser::normalisedLines(cue);
  } else if (externalSubtitle || mediaItem_->subtitleIndex() < 0) {
    stContent.clear();
  } else {
    std::optional<std::string> text = embeddedSubtitleText(t);
    // While the engine can't be asked, the label keeps its last text and the lookup time is not
    // updated.
    if (!text) return;  // nothing to read yet: the label stays
    stContent = std::move(*text);
  }
  subtitleLookupTime_ = t;
  placeSubtitle(stContent);
}

// The shown subtitle in the user's style over the video: inside what the
// screen shows, and above the transport row while the controls show.
void VideoDisplayViewController::placeSubtitle(const std::string& text) {
  if (!subtitleLabel) return;
  // The engine view's size counts only while it is in a hierarchy; otherwise the root view's
  // bounds are used.
  const ui::Size video = eview_ && eview_->superview() ? eview_->frame().size : view()->bounds().size;
  const ui::View* container = subtitleLabel->superview();
  double limit = container != nullptr ? container->bounds().height() : video.height;
  // While the controls show, the text must end above the HUD's top in the label's container: a
  // 375-high container with the HUD at y 300 gives a limit of 300.
  if (showControl_ && HUDView && !HUDView->isHidden() && container != nullptr)
    limit = std::min(limit, HUDView->convertRect_toView(HUDView->bounds(), container).y());
  style_.applyTo(*subtitleLabel, text, video, !AppConfig::isPad(), limit);
}

// Takes the packets of the chosen embedded track due by `t`; nullopt while
// the engine cannot be asked.
std::optional<std::string> VideoDisplayViewController::embeddedSubtitleText(int64_t t) {
  // Returns nullopt until the video thread is open and the shared state says playing (1).
  if (curDecoder_ == nullptr || curDecoder_->videoThread() == nullptr || !curDecoder_->videoThread()->opened() ||
      ishared_->iPlaying != 1)
    return std::nullopt;
  const auto& streams = curDecoder_->FileStreamInfo();
  const int index = mediaItem_->subtitleIndex();
  // A chosen index past the stream list, or a stream without a codec name, gives nullopt.
  if (index >= static_cast<int>(streams.size()) || streams[index].codecname == nullptr) return std::nullopt;
  const std::string_view codec = streams[index].codecname;
  // Opened: the decoder context no longer changes while the play runs.
  TAVDecoderContext* ctx = ishared_->iVideoProperties.AVDecoderHnd;
  // Each packet due by t becomes a cue in embeddedCues_. The cues pile up there until a reset or a
  // new play clears them, and textAt picks the one shown at t.
  for (int i = 0; i < kSubtitlePacketsPerTick; ++i) {
    SubtitlePacketPtr packet = curDecoder_->Read_Subtitle_Packet(static_cast<int32_t>(t));
    if (!packet) break;
    const AVPacket& p = *packet->pkt;
    int64_t pts = 0, duration = 0;
    // When the conversion returns 0 for a packet with no timestamp, the cue is placed at t.
    if (avdecoder_pts_to_ms(ctx, p.pts, &pts, kAVDecoderSubtitle) == 0 && p.pts == AV_NOPTS_VALUE) pts = t;
    avdecoder_pts_to_ms(ctx, p.duration, &duration, kAVDecoderSubtitle);
    // A packet with no data is parsed as empty bytes.
    const std::string_view bytes(reinterpret_cast<const char*>(p.data), p.data ? static_cast<size_t>(p.size) : 0);
    if (auto cue = SubtitlePacketParser::cueFromPacket(codec, bytes, pts, duration)) embeddedCues_.add(std::move(*cue));
  }
  return embeddedCues_.textAt(t);
}

void VideoDisplayViewController::btnAudioClick() {
  // Pauses, then toggles the list.
  pausePlay();
  showTrackList();
}

void VideoDisplayViewController::showTrackList() {
  if (!selectorViewController_track) return;
  *selectorViewController_track->selectorTitle() = L("TxtSelectTrack");
  const std::shared_ptr<ui::View> list = selectorViewController_track->view();
  // With fewer than two tracks there is nothing to choose, and the box stays hidden.
  if (trackArray->size() < 2) {
    hideTrackChooser();
    return;
  }
  // A second tap, with list and box both showing, hides them.
  const bool show = list->isHidden() || (selectorView && selectorView->isHidden());
  if (!show) {
    hideTrackChooser();
    showbView(false);
    return;
  }
  list->setHidden(false);
  // Marks the row of the item's audio stream; no row is marked when that stream is not in
  // trackStreams.
  selectorViewController_track->setChosenIndex(rowOfStream(trackStreams, mediaItem_ ? mediaItem_->audioIndex() : -1));
  selectorViewController_track->reloadSelectorList();
  if (selectorView) {
    selectorView->setUserInteractionEnabled(true);
    const ui::Rect f = selectorView->frame();
    const double height = kChooserRowHeight * static_cast<double>(trackArray->size()) + kChooserHeaderRoom;
    selectorView->setFrame(ui::Rect(f.x(), f.y(), f.width(), height));
    selectorView->setHidden(false);
    selectorViewController_track->adjustFrameSize(selectorView->bounds().size);
    if (auto root = view()) root->bringSubviewToFront(selectorView.get());
  }
  showbView(false);
}

void VideoDisplayViewController::btnSubtitleClick() {
  // Pauses, then styles and shows the panel each time, with the delay written to one decimal.
  pausePlay();
  if (subtitleView) {
    subtitleView->setBackgroundColor(ui::Color::colorWithWhite_alpha(0.0, 0.7));
    subtitleView->layer().setBorderColor(ui::Color::grayColor());
    subtitleView->layer().setBorderWidth(2.0);
    subtitleView->layer().setCornerRadius(5.0);
    subtitleView->setHidden(false);
    if (auto root = view()) root->bringSubviewToFront(subtitleView.get());
  }
  if (txtSubtitleDelay && mediaItem_)
    txtSubtitleDelay->setText(base::stringWithFormat("%.1f", static_cast<double>(mediaItem_->subtitleDelay())));
  if (lbSubtitleDelay) {
    lbSubtitleDelay->setText(L("TxtSetSubtitle"));
    lbSubtitleDelay->setTextColor(ui::Color::whiteColor());
    lbSubtitleDelay->setBackgroundColor(ui::Color());
  }
  showSubtitleList();
  fitSubtitlePanel();
  if (selectorViewController_Subtitle && subtitleTrackView)
    selectorViewController_Subtitle->view()->setFrame(ui::Rect(ui::Point{0, 0}, subtitleTrackView->bounds().size));
}

// The panel ends below what it shows: the chooser's header and rows when
// there are tracks, else the load button. Its middle stays where it was.
void VideoDisplayViewController::fitSubtitlePanel() {
  if (!subtitleView || !subtitleTrackView || !btnLoadSubtitle) return;
  // The first call keeps the view's starting height as the cap on the list.
  if (subtitleTrackViewHeight_ <= 0) subtitleTrackViewHeight_ = subtitleTrackView->frame().height();
  const ui::Rect list = subtitleTrackView->frame();
  // Two tracks give three rows, and the list is the header plus three rows high unless the cap is
  // lower.
  const int rows = static_cast<int>(subtitleArray->size()) + 1;  // and "None"
  const double listHeight = std::min(subtitleTrackViewHeight_,
                                     SelectorViewController::kHeaderHeight + SelectorViewController::kRowHeight * rows);
  subtitleTrackView->setFrame(ui::Rect(list.x(), list.y(), list.width(), listHeight));
  // The gap below the content equals the load button's left margin. The panel is then recentred on
  // its old midY: y = midY − height / 2.
  const double margin = btnLoadSubtitle->frame().x();
  const double bottom = subtitleArray->empty() ? btnLoadSubtitle->frame().maxY() : list.y() + listHeight;
  const ui::Rect panel = subtitleView->frame();
  const double height = bottom + margin;
  subtitleView->setFrame(ui::Rect(panel.x(), panel.midY() - height / 2, panel.width(), height));
}

// The chooser row of `streamIndex` among `streams`; nullopt when it is
// none of them.
std::optional<int> VideoDisplayViewController::rowOfStream(const std::vector<int>& streams, int streamIndex) {
  // For streams {1, 3, 4}, stream 3 is row 1 and stream 2 gives nullopt.
  const auto it = std::find(streams.begin(), streams.end(), streamIndex);
  if (it == streams.end()) return std::nullopt;
  return static_cast<int>(it - streams.begin());
}

void VideoDisplayViewController::showSubtitleList() {
  if (!selectorViewController_Subtitle) return;
  *selectorViewController_Subtitle->selectorTitle() = L("TxtSelectSubtitle");
  const bool any = !subtitleArray->empty();
  setHidden(selectorViewController_Subtitle->view(), !any);
  if (!any) return;
  // A sidecar file shows instead of any track; "None" is the choice of no
  // subtitle.
  std::optional<int> chosen;
  // With a sidecar in use, no row is marked; a negative index marks -1, the "None" row; otherwise
  // the stream's row.
  const bool sidecar = externalSubtitle || (sh_ && sh_->hasST());
  if (mediaItem_ && !sidecar)
    chosen = mediaItem_->subtitleIndex() < 0 ? std::optional<int>(-1)
                                             : rowOfStream(subtitleStreams, mediaItem_->subtitleIndex());
  selectorViewController_Subtitle->setChosenIndex(chosen);
  selectorViewController_Subtitle->reloadSelectorList();
  showbView(false);
}

// For subtitles, row -1 ("None") stores index -2, and any external file is dropped. A negative
// audio row, or a row past the list, does nothing.
void VideoDisplayViewController::selectorDidSelectString_subtitle(const std::string&, bool isSubtitle, int index) {
  if (!mediaItem_ || ishared_ == nullptr) return;
  const std::vector<int>& streams = isSubtitle ? subtitleStreams : trackStreams;
  // A row past the list (it shrank since it was shown) chooses nothing.
  if (index >= static_cast<int>(streams.size()) || (!isSubtitle && index < 0)) return;
  if (isSubtitle) {
    externalSubtitle.reset();
    setHidden(subtitleView, true);
    mediaItem_->setSubtitleIndex(index < 0 ? -2 : streams[index]);
  } else {
    hideTrackChooser();
    mediaItem_->setAudioIndex(streams[index]);
  }
  restartForTrackChoice();
}

// Restarts the play where it is, with the item's track choices.
void VideoDisplayViewController::restartForTrackChoice() {
  // Restarts at the position of the picture on screen, or of the audio clock when there is no
  // video. Milliseconds are truncated to seconds: 83750 gives 83. Skipped when playing state is 3,
  // the total is unknown or the pts is not positive.
  hideTrackChooser();
  lockScreen_ = false;
  stopSubtitleTimer();
  stContent.clear();
  // The play tick keeps whole seconds a second late at worst; the picture
  // on screen says where the play is.
  if (softwareActive() && ishared_->iPlaying != 3 && mediaItem_->totalTime() > 0) {
    const bool audioOnly = mediaItem_->audioValid() && !mediaItem_->videoValid();
    const int64_t ms = audioOnly ? ishared_->iAudioRefPts.load() : ishared_->display_pts.load();
    if (ms > 0) mediaItem_->setCurrentTime(static_cast<int>(ms / 1000));
  }
  restartPlayback();
}

// Steps from the field's text, so a typed value counts: "1.2" + 0.5 gives 1.7, shown as "1.7".
// Text that isn't a number counts as 0.
void VideoDisplayViewController::stepSubtitleDelay(float step) {
  if (subtitleTrackView) subtitleTrackView->setBackgroundColor(ui::Color());
  const std::string typed = txtSubtitleDelay ? txtSubtitleDelay->text() : std::string();
  const float delay = std::strtof(typed.c_str(), nullptr) + step;
  if (mediaItem_) mediaItem_->setSubtitleDelay(delay);
  if (txtSubtitleDelay) txtSubtitleDelay->setText(base::stringWithFormat("%.1f", static_cast<double>(delay)));
}

// Holding the button repeats the step on the tick timer; releasing it stops the timer and steps
// once more, so a tap gives one step.
void VideoDisplayViewController::btnSubtitleIncreaseDown() {
  stopSubtitlePressTimer();
  subtitlePressTimer_ = schedule(kSubtitleTick, true, &VideoDisplayViewController::subtitleTimerIncreaseCheck);
}

void VideoDisplayViewController::btnSubtitleIncreaseUp() {
  stopSubtitlePressTimer();
  stepSubtitleDelay(kSubtitleDelayStep);
}

void VideoDisplayViewController::subtitleTimerIncreaseCheck() { stepSubtitleDelay(kSubtitleDelayStep); }

void VideoDisplayViewController::btnSubtitleDecreaseDown() {
  stopSubtitlePressTimer();
  subtitlePressTimer_ = schedule(kSubtitleTick, true, &VideoDisplayViewController::subtitleTimerDecreaseCheck);
}

void VideoDisplayViewController::btnSubtitleDecreaseUp() {
  stopSubtitlePressTimer();
  stepSubtitleDelay(-kSubtitleDelayStep);
}

void VideoDisplayViewController::subtitleTimerDecreaseCheck() { stepSubtitleDelay(-kSubtitleDelayStep); }

void VideoDisplayViewController::stopSubtitlePressTimer() { stopTimer(subtitlePressTimer_); }

// Hides the keyboard and the panel; the delay was already stored on each step.
void VideoDisplayViewController::btnCloseSubtitleClick() {
  if (txtSubtitleDelay) txtSubtitleDelay->resignFirstResponder();
  setHidden(subtitleView, true);
}

// Returning true lets the return key end editing.
bool VideoDisplayViewController::textFieldShouldReturn(ui::TextField* textField) {
  if (textField != nullptr) textField->resignFirstResponder();
  return true;
}

void VideoDisplayViewController::textFieldDone() {
  if (txtSubtitleDelay) txtSubtitleDelay->resignFirstResponder();
}

void VideoDisplayViewController::btnLoadSubtitleClick() {
  if (txtSubtitleDelay) txtSubtitleDelay->resignFirstResponder();
  setHidden(subtitleView, true);
  // The picker is made once by the factory; with no factory set the tap only hides the panel.
  if (!loadFileController && subtitlePickerFactory()) loadFileController = subtitlePickerFactory()(*this);
  if (!loadFileController) return;
  // Opens the picker on its first library page, pauses the play and presents the picker.
  MenuDestinations::setLibraryPage(*loadFileController, 0);
  pausePlay();
  presentModalViewController_animated(loadFileController, true);
}

// Restarts like a track choice, but from the item's stored time, not the shown picture's.
void VideoDisplayViewController::loadSubtitleFileFinished() {
  if (!mediaItem_ || ishared_ == nullptr) return;
  stContent.clear();
  lockScreen_ = false;
  stopSubtitleTimer();
  restartPlayback();
}
