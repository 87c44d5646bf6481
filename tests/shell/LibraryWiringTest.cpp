// The library screen as the program wires it (registerLibraryScreens): the
// menu opens it on each button's page; it opens the move-to-folder picker,
// the file details and the settings page the wiring makes; and its list
// draws the same background tile as the subtitle style page it leads to.

#include <gtest/gtest.h>

#include <cairo.h>

#include "app/BgListController.h"
#include "app/SettingViewController.h"
#include "library/FileDetailViewController.h"
#include "library/FolderListViewController.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Renderer.h"
#include "player/SubtitleController.h"
#include "shell/LibrarySetup.h"
#include "shell/MenuViewController.h"
#include "tests/library/LibraryScreenTestSupport.h"
#include "tests/support/ScreenPixels.h"

namespace {

using LibraryWiringTest = libraryscreentest::LibraryScreenFixture;
namespace fs = std::filesystem;

// The 64-point background tile (a lighter diamond centred on a darker
// square) repeats behind the library list and the subtitle style page, as
// it does behind the menu, rather than being stretched into one diamond.
TEST_F(LibraryWiringTest, TheBackgroundRepeatsItsTileLikeTheMenuDoes) {
  // Index 0 is the tiled background.
  hub.selectBgByIndex(0);
  open();
  auto subtitlePage = std::make_shared<SubtitleController>();
  // The subtitle page is in no window, so it gets a phone-sized frame and a layout pass before it
  // is rendered.
  subtitlePage->view()->setFrame({0, 0, 320, 480});
  subtitlePage->view()->layoutIfNeeded();
  const struct {
    const char* name;
    ui::View* view;
    // Both points are given for the leftmost tile; the loop below finds the same points one to
    // four tiles further right.
    ui::Point light, dark;  // a tile's centre and a corner, where nothing covers them
  } screens[] = {
      {"library list", screen->view().get(), {32, 160}, {1, 129}},
      {"subtitle style", subtitlePage->view().get(), {32, 332}, {1, 308}},
  };
  for (const auto& c : screens) {
    SCOPED_TRACE(c.name);
    cairo_surface_t* s = ui::Renderer::renderToSurface(*c.view, 1);
    ASSERT_TRUE(s);
    auto green = [&](ui::Point p, int tiles) {
      // Moves the point right by whole tiles and takes green from bits 8 to 15; light (32,160) at
      // 4 tiles becomes (288,160), still inside the 320-point width.
      return (testsupport::rgbAt(s, {p.x + 64 * tiles, p.y}, 1) >> 8) & 0xff;
    };
    // The corner must be darker than the centre, or the equality checks below would pass on a
    // plain colour.
    EXPECT_LT(green(c.dark, 0), green(c.light, 0));
    for (int tiles = 1; tiles <= 4; ++tiles) {
      EXPECT_EQ(green(c.light, tiles), green(c.light, 0)) << tiles;
      EXPECT_EQ(green(c.dark, tiles), green(c.dark, 0)) << tiles;
    }
    cairo_surface_destroy(s);
  }
}

TEST_F(LibraryWiringTest, MoveAndDetailsOpenTheirScreensAndCloseBackToARescannedList) {
  // Without this wiring the move picker and details screens would not be made by the library
  // screen.
  registerLibraryScreens();
  fs::create_directories(home.doc("Target"));
  touch("a.mp4");
  touch("b.mp4");
  open();
  // Edit mode has to be on before a row can be ticked, and the Move button acts on the ticked
  // files.
  ASSERT_TRUE(driver.tap(screen->btnEditOrigin()));
  tick("a.mp4");
  ASSERT_TRUE(driver.tap(screen->btnMoveOrigin()));
  auto* picker = dynamic_cast<FolderListViewController*>(nav->presentedViewController());
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->filesToMove(), std::vector<std::string>{home.doc("a.mp4")});
  // Finds the Target row by its path instead of assuming where the picker lists it.
  int target = -1;
  for (size_t i = 0; i < picker->folderList().size(); ++i)
    if (picker->folderList()[i]->mediaPath() == home.doc("Target")) target = static_cast<int>(i);
  ASSERT_GE(target, 0);
  // Choosing a folder moves the file, dismisses the picker and rescans the list.
  ASSERT_TRUE(controllers.tapRow(*picker->folderTable(), {0, target}));
  EXPECT_EQ(nav->presentedViewController(), nullptr);
  EXPECT_TRUE(fs::exists(home.doc("Target/a.mp4")));
  // After the rescan a.mp4 is gone from the top level; Target and b.mp4 remain, in that order.
  EXPECT_EQ(rowNames(), (std::vector<std::string>{"Target", "b.mp4"}));

  // Row 1 of the rescanned list is b.mp4.
  const std::shared_ptr<MediaItem> item = list->listItems()[1];
  screen->showDetailForItem(item);
  auto* details = dynamic_cast<FileDetailViewController*>(nav->presentedViewController());
  ASSERT_NE(details, nullptr);
  EXPECT_EQ(details->curMedia(), item);
  // moveFinished also dismisses the details screen, not only the picker.
  screen->moveFinished();
  EXPECT_EQ(nav->presentedViewController(), nullptr);
}

TEST_F(LibraryWiringTest, SettingsPageFillsTheContentAreaResetsAndBackClosesItsListFirst) {
  registerLibraryScreens();
  open(StartViewController_IP::kPageSettings);
  auto* settings = dynamic_cast<SettingViewController*>(screen->existingPage(StartViewController_IP::kPageSettings));
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(settings->view()->superview(), screen->contentView());
  // The settings view is placed in the content view and sized to its full bounds.
  EXPECT_EQ(settings->view()->frame().size, screen->contentView()->bounds().size);
  EXPECT_EQ(screen->navItem()->title(), "Settings");
  EXPECT_TRUE(screen->toolBar()->isHidden());
  keepPicture("library-phone-settings");

  // The reset item asks first.
  ASSERT_TRUE(driver.tap(screen->btnReset()->customView().get()));
  ASSERT_NE(ui::ActionSheet::visibleSheet(), nullptr);
  ASSERT_TRUE(controllers.answerActionSheet(1));

  // Back closes an open background list, and only that.
  ASSERT_TRUE(settings->bgListSelector());
  // Full opacity is what makes the background list count as shown, as the next line checks.
  settings->bgListSelector()->view()->setAlpha(1);
  ASSERT_TRUE(settings->showsBgList());
  // The first Back only hides the open list: the library screen stays on top.
  ASSERT_TRUE(driver.tap(screen->btnBackOrigin()));
  EXPECT_TRUE(onTop());
  // One second lets the hiding animation finish before the list is checked again.
  driver.advance(1);
  EXPECT_FALSE(settings->showsBgList());
  // With no list open, Back now leaves the library screen for the menu.
  ASSERT_TRUE(driver.tap(screen->btnBackOrigin()));
  EXPECT_EQ(nav->topViewController(), menu.get());
}

TEST_F(LibraryWiringTest, TheMenuOpensTheLibraryScreenOnThePageOfEachButton) {
  registerLibraryScreens();
  touch("movie.mp4");
  auto mainMenu = std::make_shared<MenuViewController>();
  nav = ui::NavigationController::initWithRootViewController(mainMenu);
  nav->setNavigationBarHidden(true);
  ui::ViewController::setRootViewController(*window, nav);
  ASSERT_EQ(mainMenu->layoutError(), "");
  // Documents opens twice with Settings between, so the page is set on each open of the kept
  // library screen, not only when it is first made.
  const struct {
    ui::Button* button;
    int page;
  } buttons[] = {{mainMenu->btnDocument().get(), StartViewController_IP::kPageFiles},
                 {mainMenu->btnSetting().get(), StartViewController_IP::kPageSettings},
                 {mainMenu->btnDocument().get(), StartViewController_IP::kPageFiles}};
  for (const auto& b : buttons) {
    ASSERT_TRUE(driver.tap(b.button));
    auto* library = dynamic_cast<StartViewController_IP*>(nav->topViewController());
    ASSERT_NE(library, nullptr) << b.page;
    EXPECT_EQ(library->curViewIndex(), b.page);
    // Only the files page has a list to check; it holds the one file touched above.
    if (b.page == StartViewController_IP::kPageFiles) {
      ASSERT_NE(library->existingList(), nullptr);
      EXPECT_EQ(library->existingList()->listItems().size(), 1u);
      EXPECT_FALSE(library->existingList()->view()->isHidden());
    }
    // Back from the library screen must return to the menu before the next button is tapped.
    ASSERT_TRUE(driver.tap(library->btnBackOrigin()));
    ASSERT_EQ(nav->topViewController(), mainMenu.get());
  }
}

}  // namespace
