// Subtitles on the player screen (embedded tracks of each kind, sidecar
// files, delay, label placement) and the choice of audio and subtitle
// tracks, over real plays of generated files.
#include <fstream>
#include <utility>

#include "platform/ui/Button.h"
#include "platform/ui/Font.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"
#include "player/SelectorViewController.h"
#include "player/StHelper.h"
#include "player/SubtitleLabel.h"
#include "player/SubtitleStyle.h"
#include "tests/player/screen/PlayerScreenFixture.h"

namespace {

using namespace std::chrono_literals;
namespace fx = testsupport::fixtures;
using playertest::PlayerScreenFixture;

// One cue a fixture holds: shown from `start` up to (not at) `end`, ms.
struct Cue {
  int64_t start, end;
  const char* text;
};

// What the screen must show at `t`: the cues due then, in start order.
std::string dueAt(const std::vector<Cue>& cues, int64_t t) {
  std::string text;
  for (const Cue& c : cues)
    if (c.start <= t && t < c.end) text += (text.empty() ? "" : "\n") + std::string(c.text);
  return text;
}

struct EmbeddedCase {
  const char* name;
  const char* fixture;
  int subtitleIndex;  // the stream chosen before the play
  std::vector<Cue> cues;
};
void PrintTo(const EmbeddedCase& c, std::ostream* os) { *os << c.name; }

class SubtitleTrackTest : public PlayerScreenFixture {
 protected:
  SubtitleTrackTest() : PlayerScreenFixture(base::RunLoop::ClockKind::Virtual) {}

  // Lets the subtitle tick run: real time for the engine, then the tick's
  // 0.1 s of virtual time.
  void tick() {
    loop.runFor(25ms);
    driver->advance(0.1);
  }

  // A sidecar SubRip file in the temporary home.
  std::string writeSrt(const std::string& name, const std::string& body) {
    const std::string path = home.file(name);
    std::ofstream(path) << body;
    return path;
  }

  void TearDown() override {
    shared().iPlaying = 3;
    PlayerScreenFixture::TearDown();
  }
};

class EmbeddedSubtitleTest : public SubtitleTrackTest, public ::testing::WithParamInterface<EmbeddedCase> {};

TEST_P(EmbeddedSubtitleTest, ShowsEachCueAtItsTime) {
  const EmbeddedCase& c = GetParam();
  DataHelper::setUseIpod(false);
  playOnVirtualClock();
  auto item = itemFor(testsupport::fixturePath(c.fixture));
  item->setSubtitleIndex(c.subtitleIndex);
  startPlay(item);
  ASSERT_EQ(shared().need_sw_subtitle, 1);
  ASSERT_EQ(item->subtitleIndex(), c.subtitleIndex);
  // Once the play runs, its workers are paused and the test sets the
  // picture's time: the subtitle tick then reads the file's packets through
  // the engine at exactly the times asked, however slow the machine is.
  ASSERT_TRUE(waitFor([&] { return shared().iPlaying == 1; }));
  ASSERT_TRUE(pauseOnVirtualClock());
  for (int64_t t = 0; t <= 2000; t += 25) {
    drawPausedAt(t);
    ASSERT_EQ(screen->subtitleLookupTime(), t);
    const std::string want = dueAt(c.cues, t);
    ASSERT_EQ(screen->subtitleText(), want) << "at " << t << " ms";
    ASSERT_EQ(screen->subtitleLabel->text(), want) << "at " << t << " ms";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, EmbeddedSubtitleTest,
    ::testing::Values(
        EmbeddedCase{
            "MkvAss",
            fx::kH264Ac3SubsMkv,
            2,
            {{205, 905, "First line"}, {505, 1505, "Styled overlap"}, {1005, 1805, "Second line\nwith a break"}}},
        EmbeddedCase{"MkvSubRip", fx::kH264Ac3SubsMkv, 3, {{205, 905, "你好"}, {1005, 1805, "第二行\n字幕"}}},
        EmbeddedCase{"Mp4MovText", fx::kH264AacMovTextMp4, 2, {{200, 900, "Hello"}, {1000, 1800, "Second cue"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SubtitleTrackTest, DelayAndEndShiftTheLookupTime) {
  struct Case {
    int64_t display;
    float delay;
    int total;
    int64_t lookup;
    const char* text;
  };
  const std::string srt = writeSrt("cues.srt",
                                   "1\r\n00:00:10,000 --> 00:00:12,000\r\nAt ten\r\n\r\n"
                                   "2\r\n00:00:16,500 --> 00:00:18,000\r\nNear the end\r\n\r\n");
  for (const Case& c :
       {Case{8500, 1.5f, 20, 10000, "At ten"}, Case{8500, 0.0f, 20, 8500, ""}, Case{10500, -1.0f, 20, 9500, ""},
        Case{19500, 1.0f, 20, 17000, "Near the end"}, Case{500, -2.0f, 20, 0, ""},
        Case{17000, 0.0f, 0, 17000, "Near the end"}}) {  // length unknown: no end to keep clear of
    auto item = itemFor(testsupport::fixturePath(fx::kH264AacMkv));
    item->setTotalTime(c.total);
    item->setSubtitleDelay(c.delay);
    item->setCurrentTime(0);
    screen->setMediaItem(item);
    screen->setExternalSubtitle(srt);
    screen->resetSubtitle();
    ASSERT_TRUE(screen->sidecarSubtitles() && screen->sidecarSubtitles()->hasST());
    fakePlayingAt(c.display);
    screen->drawSubtitle();
    EXPECT_EQ(screen->subtitleLookupTime(), c.lookup) << c.display << " + " << c.delay;
    EXPECT_EQ(screen->subtitleText(), c.text) << c.display << " + " << c.delay;
  }
}

TEST_F(SubtitleTrackTest, HoldingADelayButtonStepsWhileHeldAndOnRelease) {
  auto item = itemFor(testsupport::fixturePath(fx::kH264AacMkv));
  screen->setMediaItem(item);
  screen->btnSubtitleClick();
  ASSERT_FALSE(screen->subtitleView->isHidden());
  EXPECT_EQ(screen->txtSubtitleDelay->text(), "0.0");
  ASSERT_TRUE(driver->pressAndHold(screen->btnSubtitleIncreaseDelay.get(), 0.35));
  EXPECT_FLOAT_EQ(item->subtitleDelay(), 2.0f) << "three steps held, one on release";
  EXPECT_EQ(screen->txtSubtitleDelay->text(), "2.0");
  driver->advance(1.0);
  EXPECT_FLOAT_EQ(item->subtitleDelay(), 2.0f) << "released: no more steps";

  screen->txtSubtitleDelay->setText("-1.0");  // typed: the base of the next step
  ASSERT_TRUE(driver->tap(screen->btnSubtitleDecreaseDelay.get()));
  EXPECT_FLOAT_EQ(item->subtitleDelay(), -1.5f);
  EXPECT_EQ(screen->txtSubtitleDelay->text(), "-1.5");
  screen->btnCloseSubtitleClick();
  EXPECT_TRUE(screen->subtitleView->isHidden());
}

TEST_F(SubtitleTrackTest, LabelTakesTheStyleAndSitsAboveTheVideoBottom) {
  base::Device::current().setKind(base::Device::Kind::Phone);  // 20 points lower: the status bar
  DataHelper::setFontSize(18);
  DataHelper::setFontOffset(20);
  DataHelper::setBorderSize(3);
  DataHelper::setShadowRadius(4);
  auto item = itemFor(testsupport::fixturePath(fx::kH264AacMkv));
  startPlay(item);  // reads the style
  screen->dismiss();
  loop.runPending();
  item->setTotalTime(20);
  screen->setExternalSubtitle(writeSrt("two.srt", "1\r\n00:00:01,000 --> 00:00:03,000\r\nOne\r\nTwo\r\n\r\n"));
  screen->resetSubtitle();
  screen->eview()->setFrame(ui::Rect(0, 0, 480, 320));  // a phone turned sideways
  fakePlayingAt(2000);
  screen->drawSubtitle();
  const SubtitleLabel& label = *screen->subtitleLabel;
  EXPECT_EQ(label.text(), "One\nTwo");
  EXPECT_EQ(label.frame().y(), 282);
  EXPECT_EQ(label.frame().height(), 38);
  EXPECT_EQ(label.frame().width(), 480);
  EXPECT_EQ(label.numberOfLines(), 2);
  EXPECT_EQ(label.font().pointSize(), 18);
  EXPECT_EQ(label.borderSize(), 3);
  EXPECT_EQ(label.layer().shadowRadius(), 4);
  loop.runPending();
  driver->writePNG(home.file("label.png"));  // draws the label
  EXPECT_GT(label.laidOutHeight(), 1.8 * label.font().lineHeight()) << "both lines are drawn, though taller than 38";
}

// An item stored at its end plays from the start, and so does its sidecar
// file: the cues before the stored position are kept.
TEST_F(SubtitleTrackTest, AnItemStoredAtItsEndShowsTheSidecarFromTheStart) {
  DataHelper::setUseRemember(true);
  DataHelper::setUseIpod(false);
  playOnVirtualClock();
  auto item = itemFor(testsupport::fixturePath(fx::kH264AacMkv), 4);  // 4 s long
  screen->StartPlayvideoUsingTimer(item);
  screen->setExternalSubtitle(writeSrt("first.srt", "1\r\n00:00:00,500 --> 00:00:02,000\r\nFrom the start\r\n\r\n"));
  driver->advance(0.5);
  ASSERT_EQ(item->currentTime(), 0);
  ASSERT_TRUE(screen->sidecarSubtitles() && screen->sidecarSubtitles()->hasST());
  ASSERT_TRUE(waitFor([&] { return shared().iPlaying == 1; }));
  ASSERT_TRUE(pauseOnVirtualClock());
  drawPausedAt(1000);
  EXPECT_EQ(screen->subtitleText(), "From the start");
}

// The track index each row of a chooser selects.
TEST_F(SubtitleTrackTest, EachAudioRowSelectsItsOwnTrackAndThePlayRestartsWhereItWas) {
  DataHelper::setUseRemember(true);
  auto item = itemFor(testsupport::fixturePath(fx::kTwoAudioMkv));
  item->setAudioIndex(0);  // stale: stream 0 is the picture
  startPlay(item);
  ASSERT_EQ(screen->audioTracks(), (std::vector<std::string>{"AudioTrack", "AudioTrack"}));
  EXPECT_EQ(item->audioIndex(), 1) << "a choice naming no sound track falls back to the first";
  ASSERT_TRUE(waitFor([&] { return shared().iPlaying == 1 && shared().display_pts >= 1500; }));

  screen->btnAudioClick();
  auto chooser = screen->audioChooser();
  ASSERT_TRUE(chooser);
  ASSERT_FALSE(chooser->view()->isHidden());
  EXPECT_TRUE(screen->selectorView->isUserInteractionEnabled());
  EXPECT_EQ(screen->selectorView->frame().height(), 30 * 2 + 50);
  // The video worker says it is paused on its next turn.
  EXPECT_TRUE(waitFor([&] { return shared().iPlaying == 2; })) << "the chooser pauses the play";
  const int64_t at = shared().display_pts;
  chooser->tableView_didSelectRowAtIndexPath(chooser->selectorTable().get(), ui::IndexPath{0, 1});

  EXPECT_EQ(item->audioIndex(), 2) << "the second row is the second track, whatever its name";
  EXPECT_TRUE(chooser->view()->isHidden());
  EXPECT_EQ(item->currentTime(), at / 1000);
  EXPECT_EQ(shared().seektime, at / 1000 * 1000) << "restarted where it was";
  EXPECT_EQ(hub().avDecoder()->playRequest().audioIndex, 2);
  ASSERT_TRUE(waitFor([&] { return shared().iPlaying == 1 && shared().display_pts > 0; }));
  EXPECT_GE(shared().display_pts, at / 1000 * 1000 - 100);
  loop.runPending();
  EXPECT_EQ(ends.count, 0) << "the restart's stop is not an end";

  screen->btnAudioClick();
  chooser->tableView_didSelectRowAtIndexPath(chooser->selectorTable().get(), ui::IndexPath{0, 0});
  EXPECT_EQ(item->audioIndex(), 1);
}

// Hiding the controls takes the audio chooser and the subtitle panel with
// them: nothing of them shows, and a touch where the chooser was chooses
// nothing. A pick leaves no empty chooser box over the video.
TEST_F(SubtitleTrackTest, HidingTheControlsHidesTheChoosersAndAPickLeavesNoBox) {
  DataHelper::setUseRemember(true);
  auto item = itemFor(testsupport::fixturePath(fx::kTwoAudioMkv));
  startPlay(item);
  ASSERT_EQ(screen->audioTracks().size(), 2u);
  ASSERT_EQ(item->audioIndex(), 1);
  screen->toggleControls();
  ASSERT_TRUE(screen->showControl());
  auto chooser = screen->audioChooser();

  screen->btnAudioClick();
  ASSERT_FALSE(screen->selectorView->isHidden());
  ASSERT_FALSE(chooser->view()->isHidden());
  ui::TableView& rows = *chooser->selectorTable();
  ASSERT_EQ(rows.numberOfRowsInSection(0), 2);
  const ui::Rect secondRow = rows.rectForRowAtIndexPath(ui::IndexPath{0, 1});
  const ui::Point inSecondRow = rows.convertPoint_toView(ui::Point{secondRow.midX(), secondRow.midY()}, nullptr);
  screen->toggleControls();
  ASSERT_FALSE(screen->showControl());
  EXPECT_TRUE(chooser->view()->isHidden()) << "the audio chooser is hidden";
  EXPECT_TRUE(screen->selectorView->isHidden()) << "and so is its box";
  EXPECT_FALSE(screen->selectorView->isUserInteractionEnabled());
  driver->tapAt(inSecondRow);
  loop.runPending();
  EXPECT_EQ(item->audioIndex(), 1) << "a touch where the chooser was chooses nothing";
  EXPECT_FALSE(screen->isReInit());

  screen->toggleControls();
  screen->btnSubtitleClick();
  ASSERT_FALSE(screen->subtitleView->isHidden());
  screen->toggleControls();
  EXPECT_TRUE(screen->subtitleView->isHidden()) << "the subtitle panel is hidden";

  // Shown again and picked: the play restarts and no box stays behind.
  screen->toggleControls();
  screen->btnAudioClick();
  ASSERT_FALSE(screen->selectorView->isHidden());
  ASSERT_TRUE(driver->tapAt(inSecondRow));
  EXPECT_EQ(item->audioIndex(), 2);
  EXPECT_TRUE(chooser->view()->isHidden());
  EXPECT_TRUE(screen->selectorView->isHidden()) << "no empty chooser box over the video";
  EXPECT_FALSE(screen->selectorView->isUserInteractionEnabled());
  // Asked for and dismissed with its button, the chooser takes its box along.
  screen->btnAudioClick();
  ASSERT_FALSE(screen->selectorView->isHidden());
  screen->btnAudioClick();
  EXPECT_TRUE(chooser->view()->isHidden());
  EXPECT_TRUE(screen->selectorView->isHidden());
}

// The row of the track in use is ticked, in each chooser; a sidecar file
// in use ticks no subtitle row.
TEST_F(SubtitleTrackTest, TheChoosersTickTheTrackInUse) {
  DataHelper::setUseRemember(true);
  DataHelper::setUseIpod(false);
  auto ticked = [](SelectorViewController& chooser) {
    std::vector<int> rows;
    ui::TableView& table = *chooser.selectorTable();
    for (int r = 0; r < table.numberOfRowsInSection(0); ++r)
      if (ui::TableViewCell* cell = table.cellForRowAtIndexPath({0, r});
          cell && cell->accessoryType() == ui::TableViewCellAccessoryType::Checkmark)
        rows.push_back(r);
    return rows;
  };
  auto item = itemFor(testsupport::fixturePath(fx::kTwoAudioMkv));
  startPlay(item);
  screen->btnAudioClick();
  auto audio = screen->audioChooser();
  EXPECT_EQ(ticked(*audio), std::vector<int>{0});
  audio->tableView_didSelectRowAtIndexPath(audio->selectorTable().get(), ui::IndexPath{0, 1});
  screen->btnAudioClick();
  EXPECT_EQ(ticked(*audio), std::vector<int>{1}) << "the track picked last";
  screen->dismiss();
  loop.runPending();

  auto subs = itemFor(testsupport::fixturePath(fx::kH264Ac3SubsMkv));
  subs->setSubtitleIndex(3);  // the second subtitle stream: the row after "None" and the first
  startPlay(subs);
  screen->btnSubtitleClick();
  auto chooser = screen->subtitleChooser();
  EXPECT_EQ(ticked(*chooser), std::vector<int>{2});
  chooser->tableView_didSelectRowAtIndexPath(chooser->selectorTable().get(), ui::IndexPath{0, 0});  // "None"
  screen->btnSubtitleClick();
  EXPECT_EQ(ticked(*chooser), std::vector<int>{0}) << "no subtitle: the None row";
  screen->setExternalSubtitle(writeSrt("picked.srt", "1\r\n00:00:00,000 --> 00:00:09,000\r\nPicked\r\n\r\n"));
  screen->loadSubtitleFileFinished();
  screen->btnSubtitleClick();
  EXPECT_EQ(ticked(*chooser), std::vector<int>{}) << "a picked file is none of the rows";
}

// The subtitle panel's load button reads as the action it is (white on the
// accent, not black on grey), and the panel ends where its rows do.
TEST_F(SubtitleTrackTest, TheSubtitlePanelFitsItsRowsAndItsLoadButtonIsWhiteOnTheAccent) {
  DataHelper::setUseIpod(false);
  auto item = itemFor(testsupport::fixturePath(fx::kH264Ac3SubsMkv));
  startPlay(item);
  screen->btnSubtitleClick();
  ui::Button& load = *screen->btnLoadSubtitle;
  EXPECT_EQ(load.titleForState(ui::ControlStateNormal), "Load Subtitle");
  EXPECT_EQ(load.titleColorForState(ui::ControlStateNormal), ui::Color::whiteColor());
  EXPECT_EQ(load.backgroundColor(),
            ui::Color::colorWithRed_green_blue_alpha(0x0a / 255.0, 0x84 / 255.0, 0xff / 255.0, 1));

  ui::TableView& rows = *screen->subtitleChooser()->selectorTable();
  ASSERT_EQ(rows.numberOfRowsInSection(0), 3);
  const ui::Rect lastRow = rows.convertRect_toView(rows.rectForRowAtIndexPath({0, 2}), screen->subtitleView.get());
  const double below = screen->subtitleView->bounds().height() - lastRow.maxY();
  EXPECT_GE(below, 0) << "the last row is cut off";
  EXPECT_LE(below, load.frame().x()) << "empty room below the rows beyond the panel's margin";
}

struct NoneCase {
  const char* name;
  const char* fixture;
  int indexAfterRestart;  // -2 survives only with two subtitle streams
};
void PrintTo(const NoneCase& c, std::ostream* os) { *os << c.name; }
class NoneChoiceTest : public SubtitleTrackTest, public ::testing::WithParamInterface<NoneCase> {};

TEST_P(NoneChoiceTest, NoneClearsTheLabelAndSurvivesOnlyAChoiceOfTwo) {
  DataHelper::setUseIpod(false);
  auto item = itemFor(testsupport::fixturePath(GetParam().fixture));
  item->setSubtitleIndex(2);
  startPlay(item);
  screen->btnSubtitleClick();
  auto chooser = screen->subtitleChooser();
  ASSERT_FALSE(chooser->view()->isHidden());
  ASSERT_EQ(chooser->tableView_numberOfRowsInSection(chooser->selectorTable().get(), 0),
            static_cast<int>(screen->subtitleTracks().size()) + 1);
  chooser->tableView_didSelectRowAtIndexPath(chooser->selectorTable().get(), ui::IndexPath{0, 0});  // "None"
  EXPECT_TRUE(screen->subtitleView->isHidden());
  EXPECT_EQ(item->subtitleIndex(), GetParam().indexAfterRestart);
  EXPECT_EQ(shared().need_sw_subtitle, GetParam().indexAfterRestart >= 0 ? 1 : 0);
  tick();
  if (GetParam().indexAfterRestart < 0) {
    EXPECT_EQ(screen->subtitleText(), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Files, NoneChoiceTest,
                         ::testing::Values(NoneCase{"TwoSubtitleStreams", fx::kH264Ac3SubsMkv, -2},
                                           NoneCase{"OneSubtitleStream", fx::kH264AacMovTextMp4, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SubtitleTrackTest, APickedFileReplacesTheEmbeddedTrackUntilDone) {
  std::shared_ptr<ui::ViewController> picker;
  VideoDisplayViewController::setSubtitlePickerFactory([&](VideoDisplayViewController&) {
    picker = std::make_shared<ui::ViewController>();
    return picker;
  });
  struct Restore {
    ~Restore() { VideoDisplayViewController::setSubtitlePickerFactory(nullptr); }
  } restore;
  auto item = itemFor(testsupport::fixturePath(fx::kH264Ac3SubsMkv));
  item->setSubtitleIndex(2);
  startPlay(item);
  ASSERT_EQ(shared().need_sw_subtitle, 1);
  screen->btnSubtitleClick();
  screen->btnLoadSubtitleClick();
  ASSERT_TRUE(picker);
  EXPECT_TRUE(screen->subtitleView->isHidden());
  EXPECT_EQ(screen->presentedViewController(), picker.get());

  screen->setExternalSubtitle(writeSrt("picked.srt", "1\r\n00:00:00,000 --> 00:00:09,000\r\nPicked\r\n\r\n"));
  screen->dismissModalViewControllerAnimated(false);
  screen->loadSubtitleFileFinished();
  ASSERT_TRUE(screen->sidecarSubtitles() && screen->sidecarSubtitles()->hasST());
  EXPECT_EQ(shared().need_sw_subtitle, 0) << "the picked file takes precedence";
  ASSERT_TRUE(waitFor([&] {
    tick();
    return screen->subtitleText() == "Picked";
  }));
  EXPECT_EQ(ends.count, 0);
  screen->dismiss();
  EXPECT_FALSE(screen->getExternalSubtitle()) << "Done forgets the pick";
}

// Where a subtitle goes when it does not fit the Part's frame: lines longer
// than the picture wrap at word boundaries (also text without blanks, as
// CJK is), every line is drawn, the whole block (descenders and outline
// included) stays inside the window, and while the controls are shown it
// sits above them.
struct PlacementCase {
  const char* name;
  base::Device::Kind kind;
  int fontSize, fontOffset;
  bool controls;
  const char* text;
  bool wraps;  // longer than the picture is wide
};
void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.name; }

class SubtitlePlacementTest : public PlayerScreenFixture, public ::testing::WithParamInterface<PlacementCase> {
 protected:
  SubtitlePlacementTest() : PlayerScreenFixture(base::RunLoop::ClockKind::Virtual, GetParam().kind) {}
  void TearDown() override {
    shared().iPlaying = 3;
    PlayerScreenFixture::TearDown();
  }
};

TEST_P(SubtitlePlacementTest, TheWholeTextShowsInsideTheWindowAndAboveTheControls) {
  const PlacementCase& c = GetParam();
  DataHelper::setFontSize(c.fontSize);
  DataHelper::setFontOffset(c.fontOffset);
  DataHelper::setBorderSize(2);
  auto item = itemFor(testsupport::fixturePath(fx::kH264AacMkv));
  startPlay(item);  // reads the style
  screen->dismiss();
  loop.runPending();
  item->setTotalTime(20);
  const std::string srt = home.file("cue.srt");
  std::ofstream(srt) << "1\r\n00:00:01,000 --> 00:00:09,000\r\n" << c.text << "\r\n\r\n";
  screen->setExternalSubtitle(srt);
  screen->resetSubtitle();
  if (c.controls != screen->showControl()) screen->toggleControls();
  shared().need_sw_video = 1;
  shared().iPlaying = 1;
  shared().display_pts = 2000;
  screen->drawSubtitle();
  ASSERT_EQ(screen->subtitleText(), c.text);
  driver->writePNG(home.file("subtitle.png"));  // draws the label
  const SubtitleLabel& label = *screen->subtitleLabel;
  const ui::Rect frame = label.convertRect_toView(label.bounds(), nullptr);
  const ui::Size window = screen->view()->window()->bounds().size;

  // Every line of the text is drawn, within the window's width.
  const SubtitleLabel::TextBlock all = SubtitleLabel::measure(c.text, label.font(), frame.width());
  EXPECT_EQ(label.laidOutLineCount(), all.lines) << "lines were left out";
  EXPECT_EQ(all.lines > SubtitleStyle::lineCount(c.text), c.wraps);
  EXPECT_GE(frame.x(), 0);
  EXPECT_LE(frame.maxX(), window.width);
  EXPECT_LE(label.laidOutWidth(), frame.width());
  // The drawn block (centred on the label, the outline around it) stays
  // inside the window, and above the transport row while it shows.
  const double top = frame.y() + (frame.height() - label.laidOutHeight()) / 2 - label.borderSize();
  const double bottom = top + label.laidOutHeight() + 2 * label.borderSize();
  EXPECT_GE(top, 0);
  EXPECT_LE(bottom, window.height);
  if (c.controls) {
    const ui::Rect hud = screen->HUDView->convertRect_toView(screen->HUDView->bounds(), nullptr);
    EXPECT_LE(bottom, hud.y()) << "the subtitle covers the controls";
  }
  shared().iPlaying = 2;
}

const char* const kLongLine =
    "When the night is long and the road goes on, we keep walking until the morning light finds us again";
const char* const kLongCjk =
    "这是一条非常长的字幕，它没有任何空格，必须在画面的宽度之内按照正确的规则换行才能完整显示出来";

INSTANTIATE_TEST_SUITE_P(
    Texts, SubtitlePlacementTest,
    ::testing::Values(
        PlacementCase{"PadLongLine", base::Device::Kind::Pad, 30, 20, false, kLongLine, true},
        PlacementCase{"PhoneLongCjk", base::Device::Kind::Phone, 18, 20, false, kLongCjk, true},
        PlacementCase{"PadDescendersAtTheBottom", base::Device::Kind::Pad, 40, 0, false, "gjpqy, quietly", false},
        PlacementCase{"PhoneSmallOffset", base::Device::Kind::Phone, 18, 4, false, "Jumping quickly", false},
        PlacementCase{"PadAboveTheControls", base::Device::Kind::Pad, 18, 20, true, "One\nTwo", false},
        PlacementCase{"PhoneLongAboveTheControls", base::Device::Kind::Phone, 18, 20, true, kLongLine, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Starts the next item from inside playEnded, as the library's playlist does.
struct PlayNextOnEnd : playertest::EndRecorder {
  VideoDisplayViewController* screen = nullptr;
  std::shared_ptr<MediaItem> next;
  void playEnded(bool eof) override {
    EndRecorder::playEnded(eof);
    if (next) screen->StartPlayvideoUsingTimer(std::exchange(next, nullptr));
  }
};

// A file picked for one item belongs to it: when that play ends by itself
// and the screen goes on to the next item, the next item shows its own
// subtitles, not the picked file.
TEST_F(SubtitleTrackTest, APickedFileIsNotUsedForTheNextItem) {
  VideoDisplayViewController::setSubtitlePickerFactory(
      [](VideoDisplayViewController&) { return std::make_shared<ui::ViewController>(); });
  struct Restore {
    ~Restore() { VideoDisplayViewController::setSubtitlePickerFactory(nullptr); }
  } restore;
  PlayNextOnEnd chain;
  chain.screen = screen.get();
  screen->setVideoDelegate(&chain);
  DataHelper::setUseIpod(false);
  playOnVirtualClock();
  auto first = itemFor(testsupport::fixturePath(fx::kH264AacMkv));
  startPlay(first);
  screen->setExternalSubtitle(writeSrt("picked.srt", "1\r\n00:00:00,000 --> 00:00:09,000\r\nPicked\r\n\r\n"));
  screen->loadSubtitleFileFinished();
  ASSERT_TRUE(screen->sidecarSubtitles() && screen->sidecarSubtitles()->hasST());

  auto next = itemFor(testsupport::fixturePath(fx::kH264AacMovTextMp4));
  next->setSubtitleIndex(2);
  chain.next = next;
  ASSERT_TRUE(playUntil([&] { return chain.count > 0; }, std::chrono::seconds(15))) << "the first play ends by itself";
  driver->advance(0.5);  // the next item's start
  ASSERT_EQ(screen->currentItem(), next);
  EXPECT_FALSE(screen->getExternalSubtitle()) << "the pick went with its item";
  EXPECT_FALSE(screen->sidecarSubtitles() && screen->sidecarSubtitles()->hasST());
  EXPECT_EQ(shared().need_sw_subtitle, 1) << "the next item's own track is shown";
  screen->setVideoDelegate(&ends);
}

}  // namespace
