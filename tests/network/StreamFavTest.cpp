// The stream favourites screen over a real favourites file in a private
// home, driven as a user would: the rows, edit mode, deleting by the sheet
// and by a swipe, and what is read back from the file afterwards.

#include <gtest/gtest.h>

#include <filesystem>

#include "app/AppSkin.h"
#include "medialist/JListViewCell.h"
#include "media/MediaFactory.h"
#include "media/MediaItem.h"
#include "media/ResourceObject.h"
#include "network/StreamFavController.h"
#include "network/StreamFavListViewController.h"
#include "platform/base/Bundle.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Toolbar.h"
#include "tests/app/TestHome.h"
#include "tests/platform/ui/ControllerTestSupport.h"
#include "tests/support/ScreenPixels.h"
#include "tests/support/TempDir.h"
#include "tests/support/hub/TestHub.h"

namespace {

namespace fs = std::filesystem;
using Streams = MediaFactory::StreamMap;

// Stands for the screen the favourites are pushed from.
class Below : public ui::ViewController {
 public:
  Below() : ui::ViewController(std::string()) {}
};

class StreamFavTest : public uitest::ControllerFixture {
 protected:
  StreamFavTest() {
    registerAppSkinClasses();
    base::Bundle::main().setPreferredLanguages({"en"});
    base::Device::current().setKind(base::Device::Kind::Phone);
    phoneHub.setMediaFactory(library);
    padHub.setMediaFactory(library);
    testsupport::TestHub::setInstance(false, &phoneHub);
    testsupport::TestHub::setInstance(true, &padHub);
  }
  void TearDown() override {
    uitest::ControllerFixture::TearDown();
    screen.reset();
    nav.reset();
    testsupport::TestHub::setInstance(false, nullptr);
    testsupport::TestHub::setInstance(true, nullptr);
    base::Bundle::main().setPreferredLanguages({});
  }

  // Written as the player writes a favourite, then loaded by the library
  // the way a scan does.
  void saveFavourites(const Streams& streams) {
    MediaFactory writer;
    writer.setSavedStreams(streams);
    ASSERT_TRUE(writer.saveFavedStreamToFile());
    library->readFavedStreamFromFile();
  }
  static Streams reread() {
    MediaFactory reader;
    reader.readFavedStreamFromFile();
    return reader.savedStreams();
  }

  // Pushed over another screen, as the stream page does.
  void showScreen() {
    nav = ui::NavigationController::initWithRootViewController(std::make_shared<Below>());
    nav->setNavigationBarHidden(true);
    ui::ViewController::setRootViewController(*window, nav);
    screen = std::make_shared<StreamFavController>();
    ASSERT_TRUE(screen->layoutError().empty()) << screen->layoutError();
    nav->pushViewController_animated(screen, false);
    driver.runPending();
    window->layoutIfNeeded();
  }
  StreamFavListViewController& list() { return *screen->favListController(); }
  std::vector<std::string> rowNames() {
    std::vector<std::string> out;
    for (const auto& item : list().listItems()) out.push_back(item->itemName().value_or("?"));
    return out;
  }
  ui::TableViewCell* cell(int row) {
    ui::TableView* table = list().tableView();
    table->layoutIfNeeded();
    return table->cellForRowAtIndexPath({0, row});
  }
  bool tapRow(int row) {
    ui::TableViewCell* c = cell(row);
    return c && driver.tap(c);
  }
  std::string shownName(int row) {
    auto* label = cell(row) ? dynamic_cast<ui::Label*>(cell(row)->viewWithTag(JListViewCell::kTagName)) : nullptr;
    return label ? label->text() : "<no row>";
  }
  bool deleteOnToolbar() {
    for (const auto& item : screen->toolBar()->items())
      if (item.get() == screen->btnDelete()) return true;
    return false;
  }
  void tapEdit() {
    ASSERT_TRUE(driver.tap(screen->btnEditOrigin()));
    driver.advance(1);
  }

  testsupport::TestHome home;
  std::shared_ptr<MediaFactory> library = std::make_shared<MediaFactory>();
  testsupport::TestHub phoneHub;
  testsupport::TestHub padHub;
  std::shared_ptr<ui::NavigationController> nav;
  std::shared_ptr<StreamFavController> screen;
};

TEST_F(StreamFavTest, ListsTheSavedStreamsWithoutTheirCredentials) {
  saveFavourites({{"Arte", "http://127.0.0.1:8000/arte.m3u8"},
                  {"BBC World Service", "http://127.0.0.1:8000/bbc.mp3#forsys"},
                  {"http://ann:s3cret@cam.example/live", "http://ann:s3cret@cam.example/live"},
                  {"Nasa TV", "rtmp://127.0.0.1/live/nasa"}});
  for (const auto& device : testsupport::kDeviceScreens) {
    SCOPED_TRACE(device.name);
    base::Device::current().setKind(device.kind);
    window->setFrame(device.frame);
    showScreen();
    EXPECT_EQ(rowNames(),
              (std::vector<std::string>{"Arte", "BBC World Service", "Nasa TV", "http://ann:s3cret@cam.example/live"}));
    EXPECT_EQ(list().tableView()->numberOfRowsInSection(0), 4);
    EXPECT_EQ(list().tableView()->rowHeight(), 36);
    EXPECT_EQ(list().tableView()->frame().width(), device.frame.width()) << "the list fills the screen's width";
    EXPECT_EQ(list().listItems()[1]->mediaPath(), "http://127.0.0.1:8000/bbc.mp3#forsys") << "the address as saved";
    EXPECT_EQ(shownName(0), "Arte");
    EXPECT_EQ(shownName(3), "http://cam.example/live") << "the password is never drawn";
    EXPECT_EQ(screen->navItem()->title(), "Favourites");
    auto* icon = dynamic_cast<ui::Button*>(cell(0)->viewWithTag(JListViewCell::kTagIcon));
    ASSERT_NE(icon, nullptr);
    EXPECT_NE(icon->backgroundImageForState(ui::ControlStateNormal), nullptr) << "the stream icon is in the bundle";
    if (const char* dir = std::getenv("PETREL_SCREENSHOT_DIR")) {
      const std::string name = std::string(dir) + "/stream-favourites-" + device.name;
      driver.writePNG(name + ".png", 2);
      tapEdit();
      ASSERT_TRUE(tapRow(1));
      driver.writePNG(name + "-edit.png", 2);
      tapEdit();
    }
    // Back goes to the screen below.
    ASSERT_TRUE(driver.tap(screen->btnBackOrigin()));
    driver.advance(1);
    EXPECT_EQ(nav->viewControllers().size(), 1u);
    ui::ViewController::setRootViewController(*window, nullptr);
  }
}

TEST_F(StreamFavTest, EditModeNeedsAFavourite) {
  const struct {
    const char* what;
    std::optional<std::string> file;  // none: no favourites file
  } cases[] = {
      {"no file", std::nullopt},
      {"empty dictionary", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict/></plist>"},
      {"damaged file", "<?xml version=\"1.0\"?><plist><dict><key>A</key><str"},
      {"not a dictionary", "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>x</string></array></plist>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(MediaFactory::favouritesFilePath());
    if (c.file) testsupport::writeFile(MediaFactory::favouritesFilePath(), *c.file);
    library->readFavedStreamFromFile();
    showScreen();
    EXPECT_TRUE(list().listItems().empty());
    tapEdit();
    EXPECT_FALSE(list().checkMode());
    EXPECT_EQ(screen->btnEditOrigin()->imageForState(ui::ControlStateNormal), ui::Image::imageNamed("edit.png"));
    EXPECT_FALSE(deleteOnToolbar());
    ASSERT_TRUE(driver.tap(screen->btnEditOrigin()));
    EXPECT_FALSE(list().checkMode());
    ui::ViewController::setRootViewController(*window, nullptr);
  }
}

TEST_F(StreamFavTest, DeletingTickedFavouritesSavesExactlyTheRest) {
  // A favourite whose address names a real file: deleting the favourite
  // must leave the file alone.
  const std::string localFile = home.doc("movie.mp4");
  testsupport::writeFile(localFile, "not really a movie");
  saveFavourites(
      {{"A", "http://127.0.0.1/a"}, {"B", localFile}, {"C", "http://127.0.0.1/c"}, {"D", "http://127.0.0.1/d#forsys"}});
  showScreen();
  tapEdit();
  ASSERT_TRUE(list().checkMode());
  EXPECT_EQ(screen->btnEditOrigin()->imageForState(ui::ControlStateNormal), ui::Image::imageNamed("undo.png"));
  EXPECT_TRUE(deleteOnToolbar());

  // Nothing ticked: delete asks nothing.
  ASSERT_TRUE(driver.tap(screen->btnDeleteOrigin()));
  EXPECT_EQ(ui::ActionSheet::visibleSheet(), nullptr);

  ASSERT_TRUE(tapRow(1));
  ASSERT_TRUE(tapRow(3));
  EXPECT_EQ(list().getSelectedMediaItem().size(), 2u);
  ASSERT_TRUE(driver.tap(screen->btnDeleteOrigin()));
  ui::ActionSheet* sheet = ui::ActionSheet::visibleSheet();
  ASSERT_NE(sheet, nullptr);
  ASSERT_EQ(sheet->numberOfButtons(), 2);
  EXPECT_EQ(sheet->buttonTitleAtIndex(0), "Delete");
  EXPECT_EQ(sheet->buttonTitleAtIndex(1), "Cancel");
  // Cancelling changes nothing.
  ASSERT_TRUE(driver.tap(sheet->buttonAtIndex(1)));
  driver.advance(1);
  EXPECT_EQ(rowNames().size(), 4u);
  EXPECT_EQ(reread().size(), 4u);

  ASSERT_TRUE(driver.tap(screen->btnDeleteOrigin()));
  ASSERT_NE(ui::ActionSheet::visibleSheet(), nullptr);
  ASSERT_TRUE(driver.tap(ui::ActionSheet::visibleSheet()->buttonAtIndex(0)));
  driver.advance(1);
  EXPECT_EQ(rowNames(), (std::vector<std::string>{"A", "C"}));
  EXPECT_EQ(list().tableView()->numberOfRowsInSection(0), 2);
  EXPECT_EQ(reread(), (Streams{{"A", "http://127.0.0.1/a"}, {"C", "http://127.0.0.1/c"}}));
  EXPECT_EQ(library->savedStreams(), reread());
  EXPECT_TRUE(fs::exists(localFile)) << "a favourite is an address, never a file of the library";
  EXPECT_TRUE(list().checkMode()) << "edit mode stays on after deleting";
  EXPECT_TRUE(list().getSelectedMediaItem().empty());

  // Leaving edit mode takes the delete button away; a tap plays again.
  tapEdit();
  EXPECT_FALSE(list().checkMode());
  EXPECT_FALSE(deleteOnToolbar());
}

TEST_F(StreamFavTest, SwipeDeleteRemovesOneFavourite) {
  saveFavourites({{"A", "http://127.0.0.1/a"}, {"B", "http://127.0.0.1/b"}, {"C", "http://127.0.0.1/c"}});
  showScreen();
  ui::TableView* table = list().tableView();
  EXPECT_TRUE(list().tableView_canEditRowAtIndexPath(table, {0, 1}));
  list().tableView_commitEditingStyle_forRowAtIndexPath(table, ui::TableViewCellEditingStyle::Delete, {0, 1});
  EXPECT_EQ(rowNames(), (std::vector<std::string>{"A", "C"}));
  EXPECT_EQ(reread(), (Streams{{"A", "http://127.0.0.1/a"}, {"C", "http://127.0.0.1/c"}}));
  EXPECT_FALSE(table->isEditing());
  // Rows that are not there, and other styles, change nothing.
  list().tableView_commitEditingStyle_forRowAtIndexPath(table, ui::TableViewCellEditingStyle::Delete, {0, 5});
  list().tableView_commitEditingStyle_forRowAtIndexPath(table, ui::TableViewCellEditingStyle::Insert, {0, 0});
  EXPECT_EQ(reread().size(), 2u);
  EXPECT_EQ(rowNames().size(), 2u);
}

}  // namespace
