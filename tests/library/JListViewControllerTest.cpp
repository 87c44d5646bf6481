// The list base and its cells over a real Documents folder: what each row
// shows (icon, name, information lines, the position bar), check mode and
// the removal of ticked rows; and the list drawn at phone and pad size.

#include <gtest/gtest.h>

#include <cstdlib>

#include "app/CustomNavigationBar.h"
#include "medialist/JListViewCell.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Renderer.h"
#include "tests/library/FileListTestSupport.h"
#include "tests/platform/ui/UiTestSupport.h"

namespace {

using filelisttest::FileListFixture;
namespace fs = std::filesystem;

class ListCellTest : public FileListFixture {
 protected:
  // A library root with every kind of row.
  void fillLibrary() {
    mkdir("Movies/a");
    mkdir("Movies/b");
    mkdir("Movies/c");
    touch("Movies/one.mp4");
    mkdir("Single/only");
    touch("Single/x.avi");
    touch("Single/y.avi");
    mkdir("Locked");
    touch("half.mp4", 5 << 20);
    touch("fresh.avi", 3 << 10);
    touch("over.mkv", 700);
    touch("song.mp3", 4 << 20);
    record("half.mp4", 60, 120, 1280, 720);
    record("over.mkv", 90, 100);
    lock("Locked", "1");
  }
  template <typename T>
  T* part(ui::TableViewCell* c, int tag) {
    return c ? dynamic_cast<T*>(c->contentView()->viewWithTag(tag)) : nullptr;
  }
  ui::Label* label(int row, int tag) { return part<ui::Label>(cell(row), tag); }
  bool shown(int row, int tag) {
    auto* v = part<ui::View>(cell(row), tag);
    return v && !v->isHidden();
  }
};

TEST_F(ListCellTest, EachRowShowsItsEntry) {
  fillLibrary();
  touch("played_to_end.mp4", 2 << 10);
  record("played_to_end.mp4", 0, 100);
  showList();
  ASSERT_EQ(rowNames(), (std::vector<std::string>{"Locked", "Movies", "Single", "fresh.avi", "half.mp4", "over.mkv",
                                                  "played_to_end.mp4", "song.mp3"}));
  const struct {
    const char* name;
    const char* line1;
    const char* line2;  // "" when hidden
    bool lock, bar;
    double played;  // fraction of the bar in the fill colour
  } cases[] = {
      {"Locked", "0 file", "0 folder", true, false, 0},
      {"Movies", "1 file", "3 folders", false, false, 0},
      {"Single", "2 files", "1 folder", false, false, 0},
      {"fresh.avi", "3 K", "", false, false, 0},
      {"half.mp4", "5 M       1280x720", "[1:00/2:00]", false, true, 0.5},
      {"over.mkv", "700 B", "[1:30/1:40]", false, true, 0.9},
      {"played_to_end.mp4", "2 K", "[0:00/1:40]", false, false, 0},
      {"song.mp3", "4 M", "", false, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int row = rowNamed(c.name);
    ui::TableViewCell* cl = cell(row);
    ASSERT_NE(cl, nullptr);
    EXPECT_EQ(cl->reuseIdentifier(), fs::is_directory(home.doc(c.name)) ? "ListCellFolder" : "ListCellItem");
    auto* icon = part<ui::Button>(cl, JListViewCell::kTagIcon);
    ASSERT_NE(icon, nullptr);
    EXPECT_NE(icon->backgroundImageForState(ui::ControlStateNormal), nullptr);  // a real picture from the bundle
    EXPECT_EQ(icon->frame(), ui::Rect(5, 0, 48, 48));
    EXPECT_EQ(label(row, JListViewCell::kTagName)->text(), c.name);
    // A whole line of the font tall (underscores are not cut off), centred
    // on the row's 15-point name band.
    const ui::Rect name = label(row, JListViewCell::kTagName)->frame();
    EXPECT_EQ(name.x(), 58);
    EXPECT_EQ(name.width(), 320 - 82);
    EXPECT_DOUBLE_EQ(name.y() + name.height() / 2, 10 + 15 / 2.0);
    EXPECT_GE(name.height(), label(row, JListViewCell::kTagName)->font().lineHeight());
    EXPECT_EQ(label(row, JListViewCell::kTagInfo1)->text(), c.line1);
    EXPECT_EQ(shown(row, JListViewCell::kTagInfo2), *c.line2 != '\0');
    if (*c.line2) {
      EXPECT_EQ(label(row, JListViewCell::kTagInfo2)->text(), c.line2);
    }
    EXPECT_EQ(shown(row, JListViewCell::kTagLock), c.lock);
    EXPECT_FALSE(shown(row, JListViewCell::kTagCheck));
    EXPECT_FALSE(shown(row, JListViewCell::kTagDetail));
    EXPECT_EQ(shown(row, JListViewCell::kTagTrack), c.bar);
    EXPECT_EQ(shown(row, JListViewCell::kTagFill), c.bar);
    if (!c.bar) continue;
    const ui::Rect fill = part<ui::View>(cl, JListViewCell::kTagFill)->frame();
    const ui::Rect track = part<ui::View>(cl, JListViewCell::kTagTrack)->frame();
    const double m = fill.width() + track.width();
    EXPECT_GE(fill.width(), 0);
    EXPECT_GE(track.width(), 0);
    EXPECT_GT(m, 30);  // as wide as the "[m:ss/m:ss]" text less 7
    EXPECT_NEAR(fill.width(), m * c.played, 1e-9);
    EXPECT_EQ(fill.x(), 208);
    EXPECT_EQ(track.x(), 208 + fill.width());
    EXPECT_EQ(fill.y(), 15 + 34);
  }
}

TEST_F(ListCellTest, ProgressNeverGoesNegative) {
  MediaItem item;
  item.setTotalTime(100);
  for (int current : {-50, 0, 50, 100, 400}) {
    item.setCurrentTime(current);
    const JListViewCell::Progress p = JListViewCell::progressOf(item, "[1:00/1:40]", 15);
    EXPECT_GE(p.f, 0);
    EXPECT_LE(p.f, 1);
    EXPECT_GT(p.m, 0);
  }
  // No text: the bar has no width at all rather than a negative one.
  EXPECT_EQ(JListViewCell::progressOf(item, "", 15).m, 0);
  EXPECT_EQ(JListViewCell::progressOf(item, "[", 15).m, 0);
  item.setTotalTime(0);
  EXPECT_EQ(JListViewCell::progressOf(item, "[1:00/1:40]", 15).f, 0);
}

TEST_F(ListCellTest, CheckModeTicksRowsInsteadOfOpeningThem) {
  fillLibrary();
  showList();
  list->setEditMode(true);
  const int half = rowNamed("half.mp4"), movies = rowNamed("Movies"), locked = rowNamed("Locked");
  for (int row = 0; row < static_cast<int>(rowNames().size()); ++row) {
    EXPECT_TRUE(shown(row, JListViewCell::kTagCheck));
    EXPECT_TRUE(shown(row, JListViewCell::kTagDetail));
    EXPECT_FALSE(shown(row, JListViewCell::kTagInfo2));
    // The position bar goes with the time text it underlines.
    EXPECT_FALSE(shown(row, JListViewCell::kTagFill)) << row;
    EXPECT_FALSE(shown(row, JListViewCell::kTagTrack)) << row;
    EXPECT_EQ(label(row, JListViewCell::kTagName)->frame().x(), 82);
    EXPECT_EQ(part<ui::Button>(cell(row), JListViewCell::kTagIcon)->frame().x(), 29);
  }
  // The locked folder's mark stays clear of its detail button.
  EXPECT_TRUE(shown(locked, JListViewCell::kTagLock));
  EXPECT_LE(part<ui::View>(cell(locked), JListViewCell::kTagLock)->frame().maxX(),
            part<ui::View>(cell(locked), JListViewCell::kTagDetail)->frame().x());
  ASSERT_TRUE(tapRow(half));
  ASSERT_TRUE(tapRow(movies));
  ASSERT_TRUE(tapRow(locked));
  ASSERT_TRUE(tapRow(locked));  // twice: unticked again
  EXPECT_EQ(curDirectoryPath, home.documents());
  EXPECT_TRUE(host.played.empty());
  EXPECT_EQ(list->getSelectedFilePath(), (std::vector<std::string>{home.doc("Movies"), home.doc("half.mp4")}));
  EXPECT_FALSE(list->hasSelectedPrivateFolder());
  auto* check = part<ui::ImageView>(cell(half), JListViewCell::kTagCheck);
  EXPECT_EQ(check->image(), ui::Image::imageNamed("checked"));
  EXPECT_EQ(part<ui::ImageView>(cell(locked), JListViewCell::kTagCheck)->image(), ui::Image::imageNamed("unchecked"));

  ASSERT_TRUE(tapRow(locked));
  EXPECT_TRUE(list->hasSelectedPrivateFolder());

  // selectAll ticks every row; a resize clears them all, and with them
  // the list's "all selected".
  list->selectAll(true);
  EXPECT_EQ(list->getSelectedMediaItem().size(), rowNames().size());
  EXPECT_TRUE(list->allSelected());
  list->adjustFrameSize(480, 300);
  EXPECT_TRUE(list->getSelectedMediaItem().empty());
  EXPECT_FALSE(list->allSelected());
  EXPECT_EQ(list->selectedArray().size(), rowNames().size());
}

TEST_F(ListCellTest, RemovingTickedRowsRemovesExactlyThoseAndTheirFiles) {
  fillLibrary();
  showList();
  list->setEditMode(true);
  lock("Single/only", "2");
  for (const char* name : {"Locked", "Movies", "Single", "fresh.avi", "song.mp3"}) ASSERT_TRUE(tapRow(rowNamed(name)));
  EXPECT_TRUE(list->hasSelectedPrivateFolder());
  // A file that vanished behind the list's back still leaves the list.
  fs::remove(home.doc("song.mp3"));
  list->removeSelected();
  // The locked folder and the folder holding one stay, with their locks.
  EXPECT_EQ(rowNames(), (std::vector<std::string>{"Locked", "Single", "half.mp4", "over.mkv"}));
  EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), 4);
  EXPECT_TRUE(fs::exists(home.doc("Single/only")));
  EXPECT_TRUE(list->listItems()[0]->hasSetPrivate());
  EXPECT_FALSE(fs::exists(home.doc("Movies")));
  EXPECT_FALSE(fs::exists(home.doc("fresh.avi")));
  EXPECT_TRUE(fs::exists(home.doc("half.mp4")));
  EXPECT_TRUE(list->getSelectedMediaItem().empty());
}

// The list as it looks, over the window background, at phone and pad
// size. PETREL_SCREENSHOT_DIR keeps the pictures for a person to look at.
TEST_F(ListCellTest, DrawnList) {
  fillLibrary();
  for (int i = 0; i < 3; ++i) touch("clip_" + std::to_string(i) + ".mov", 900 << 10);
  record("clip_1.mov", 30, 600, 1920, 1080);
  const char* keep = std::getenv("PETREL_SCREENSHOT_DIR");
  std::shared_ptr<CustomNavigationBar> bar;
  for (const bool pad : {false, true}) {
    SCOPED_TRACE(pad ? "pad" : "phone");
    base::Device::current().setKind(pad ? base::Device::Kind::Pad : base::Device::Kind::Phone);
    const ui::Size size = pad ? ui::Size(768, 1024) : ui::Size(320, 480);
    window->setFrame(ui::Rect(ui::Point(0, 0), size));
    window->setBackgroundColor(ui::Color::colorWithRed_green_blue_alpha(0x1c / 255.0, 0x1c / 255.0, 0x1e / 255.0, 1));
    if (list) list->view()->removeFromSuperview();
    if (bar) bar->removeFromSuperview();
    showList(size.width, size.height - 44);
    list->view()->setFrame(ui::Rect(0, 44, size.width, size.height - 44));
    // The host's bar, as the library screen shows it over the list.
    bar = std::make_shared<CustomNavigationBar>(ui::Rect(0, 0, size.width, 44));
    bar->pushNavigationItem_animated(std::make_shared<ui::NavigationItem>("Documents"), false);
    window->addSubview(bar);
    uitest::SurfacePtr shot(ui::Renderer::renderToSurface(*window, 2));
    ASSERT_NE(shot, nullptr);
    // The half-played file's bar: the fill colour at the start of its bar.
    const int row = rowNamed("half.mp4");
    const double x = (pad ? 150 : 0) + 208 + 2, y = 44 + row * 52 + (pad ? 16 : 15) + 34 + 0.5;
    EXPECT_TRUE(uitest::near(uitest::pixelAt(shot.get(), static_cast<int>(x * 2), static_cast<int>(y * 2)),
                             {255, 69, 58, 255}, 40));
    // The underscore and descenders of a name are drawn below its band,
    // not cut off by the label.
    const double band = pad ? 16 : 15;
    const int nameTop = 44 + rowNamed("clip_0.mov") * 52 + 10;
    int belowBand = 0;
    for (int py = static_cast<int>((nameTop + band) * 2); py < (nameTop + band + 4) * 2; ++py)
      for (int px = 58 * 2; px < 180 * 2; ++px) {
        const uitest::Rgba c = uitest::pixelAt(shot.get(), px, py);
        belowBand += c.r > 180 && c.g > 180 && c.b > 180;
      }
    EXPECT_GT(belowBand, 10);
    // Every icon is drawn.
    EXPECT_GT(uitest::countInked(shot.get(), 10, (44 + 52 * rowNamed("Movies")) * 2 + 10, 106,
                                 (44 + 52 * rowNamed("Movies")) * 2 + 96),
              2000);
    if (keep) {
      ui::Renderer::writePNG(*window, std::string(keep) + (pad ? "/filelist-pad.png" : "/filelist-phone.png"), 2);
      ASSERT_TRUE(tapRow(rowNamed("Locked")));
      driver.typeText("12");
      ui::Renderer::writePNG(
          *window, std::string(keep) + (pad ? "/filelist-pad-password.png" : "/filelist-phone-password.png"), 2);
      ui::AlertView::visibleAlert()->dismissWithClickedButtonIndex_animated(0, false);
      list->listDidSelectAtIndex(rowNamed("half.mp4"));
      list->actionSheet_clickedButtonAtIndex(nullptr, 2);
      ui::Renderer::writePNG(*window,
                             std::string(keep) + (pad ? "/filelist-pad-rename.png" : "/filelist-phone-rename.png"), 2);
      ui::AlertView::visibleAlert()->dismissWithClickedButtonIndex_animated(0, false);
      list->setEditMode(true);
      list->selectAll(true);
      ui::Renderer::writePNG(*window, std::string(keep) + (pad ? "/filelist-pad-edit.png" : "/filelist-phone-edit.png"),
                             2);
    }
  }
}

}  // namespace
