#pragma once

// A phone window on a virtual clock, a private program home with a real
// Documents folder, a launched hub holding the media library, and a file
// list page in the window wired to a recording host and player.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/AppHub.h"
#include "app/DataHelper.h"
#include "app/FileBrowserState.h"
#include "media/MediaFactory.h"
#include "media/MediaItem.h"
#include "app/VideoControllerDelegate.h"
#include "library/VideoListParent.h"
#include "library/VideoListViewController_IP.h"
#include "platform/base/Bundle.h"
#include "tests/app/TestHome.h"
#include "tests/platform/ui/ControllerTestSupport.h"
#include "tests/support/TempDir.h"
#include "tests/support/hub/TestHub.h"

namespace filelisttest {

namespace fs = std::filesystem;

struct RecordingHost : VideoListParent, VideoControllerDelegate {
  std::vector<std::string> backTexts;
  int stops = 0;
  std::vector<std::shared_ptr<MediaItem>> details, played;
  void updateBackBtnText(const std::string& text) override { backTexts.push_back(text); }
  void stopLoading() override { ++stops; }
  void showDetailForItem(const std::shared_ptr<MediaItem>& item) override { details.push_back(item); }
  void startPlayMedia(const std::shared_ptr<MediaItem>& item) override { played.push_back(item); }
  std::string lastPlayed() const { return played.empty() ? "" : played.back()->itemName().value_or("?"); }
};

class FileListFixture : public uitest::ControllerFixture {
 protected:
  FileListFixture() {
    base::Bundle::main().setPreferredLanguages({"en"});
    // The home put the device back to a pad; the window is a phone.
    base::Device::current().setKind(base::Device::Kind::Phone);
    hub.setMediaFactory(factory);
    padHub.setMediaFactory(factory);
    testsupport::TestHub::setInstance(false, &hub);
    testsupport::TestHub::setInstance(true, &padHub);
    curDirectoryPath = home.documents();
    lastSelectedRow = 0;
  }
  void TearDown() override {
    uitest::ControllerFixture::TearDown();
    if (list && list->isViewLoaded()) list->view()->removeFromSuperview();
    list.reset();
    testsupport::TestHub::setInstance(false, nullptr);
    testsupport::TestHub::setInstance(true, nullptr);
    base::Bundle::main().setPreferredLanguages({});
    curDirectoryPath.clear();
    parentDirectoryPath.clear();
  }

  void touch(const std::string& name, size_t bytes = 100) {
    fs::create_directories(fs::path(home.doc(name)).parent_path());
    testsupport::writeFile(home.doc(name), std::string(bytes, 'x'));
  }
  void mkdir(const std::string& name) { fs::create_directories(home.doc(name)); }
  // Locks the entry with a password (kept hashed).
  void lock(const std::string& name, const std::string& password) {
    MediaItem item;
    item.setMediaPath(home.doc(name));
    item.setPassword(password);
  }
  // A stored record: where playback of the file stopped, and its picture.
  void record(const std::string& name, int current, int total, int width = 0, int height = 0) {
    MediaItem item;
    item.setMediaPath(home.doc(name));
    item.setCurrentTime(current);
    item.setTotalTime(total);
    item.setWidth(width);
    item.setHeight(height);
    item.setVideoValid(width > 0);
    records.push_back(item.getInfoString());
    DataHelper::saveMediaInfo(records);
  }

  // The page as the library screen makes it: in the window, sized, with
  // the library root scanned.
  void showList(double width = 320, double height = 436) {
    list = std::make_shared<VideoListViewController_IP>();
    list->setParentDel(&host);
    list->setVideoControllerDelegate(&host);
    list->adjustFrameSize(width, height);
    window->addSubview(list->view());
    list->doPosition();
    list->reloadMediaDataWithDirectory(std::nullopt);
    driver.runPending();
  }
  std::vector<std::string> rowNames() {
    std::vector<std::string> out;
    for (const auto& item : list->listItems()) out.push_back(item->itemName().value_or("?"));
    return out;
  }
  int rowNamed(const std::string& name) {
    const auto& items = list->listItems();
    for (size_t i = 0; i < items.size(); ++i)
      if (items[i]->itemName() == name) return static_cast<int>(i);
    return -1;
  }
  ui::TableViewCell* cell(int row) {
    auto* table = list->tableView();
    table->scrollToRowAtIndexPath_atScrollPosition_animated({0, row}, ui::TableViewScrollPosition::None, false);
    table->layoutIfNeeded();
    return table->cellForRowAtIndexPath({0, row});
  }
  bool tapRow(int row) {
    auto* c = cell(row);
    return c && driver.tap(c);
  }
  std::string typedAlertAnswer(const std::string& text, int button) {
    auto* alert = ui::AlertView::visibleAlert();
    if (!alert) return "no alert";
    driver.typeText(text);
    const std::string title = alert->title();
    driver.tap(alert->buttonAtIndex(button));
    return title;
  }

  testsupport::TestHome home;
  std::shared_ptr<MediaFactory> factory = std::make_shared<MediaFactory>();
  testsupport::TestHub hub;
  testsupport::TestHub padHub;  // the same library when a test draws the pad
  std::vector<std::string> records;
  RecordingHost host;
  std::shared_ptr<VideoListViewController_IP> list;
};

}  // namespace filelisttest
