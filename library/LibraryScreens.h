#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "media/MediaFactory.h"
#include "platform/ui/Geometry.h"

namespace ui {
class ViewController;
}
class StartViewController_IP;

// The screens the library screen hosts or presents but does not make
// itself: its pages other than the file list (Wi-Fi transfer, settings,
// stream page), the move-to-folder picker and the file details screen.
// Each is registered at start-up with a factory and the few calls the
// library screen makes on it, so those screens plug in without the library
// screen knowing their classes. Whatever is not registered is simply not
// shown. Main thread only.
class LibraryScreens {
 public:
  using Screen = std::shared_ptr<ui::ViewController>;

  // A page shown in the content area for one page index.
  struct Page {
    // Makes the page, with the library screen as its parent.
    std::function<Screen(StartViewController_IP& host)> make;
    // Optional: the page takes the content area's size.
    std::function<void(ui::ViewController& page, ui::Size size)> adjustFrameSize;
    // Optional: the page redraws its controls after a resize (settings).
    std::function<void(ui::ViewController& page)> reloadInterFace;
    // Optional: Back closes a sub-screen the page shows (the settings
    // page's background or sleep-timer list); answers whether it did.
    std::function<bool(ui::ViewController& page)> closeSubScreen;
    // Optional: the right bar item's reset (settings).
    std::function<void(ui::ViewController& page)> resetConfig;
  };

  // The move-to-folder picker.
  struct FolderPicker {
    std::function<Screen(StartViewController_IP& host)> make;
    std::function<void(ui::ViewController& picker, const std::vector<std::string>& paths)> setFilesToMove;
    std::function<void(ui::ViewController& picker, const MediaFactory::FolderList& folders)> setFolderList;
  };

  // The file details screen.
  struct DetailScreen {
    std::function<Screen(StartViewController_IP& host)> make;
    // Gives it the item (before it is shown).
    std::function<void(ui::ViewController& details, const std::shared_ptr<MediaItem>& item)> setCurMedia;
    // Lets it read the item's facts (once shown).
    std::function<void(ui::ViewController& details)> parseData;
  };

  static void setPage(int curViewIndex, Page page);
  static void setFolderPicker(FolderPicker picker);
  static void setDetailScreen(DetailScreen details);
  // Forgets every registration (tests).
  static void reset();

  // Null when nothing is registered for it.
  static const Page* page(int curViewIndex);
  static const FolderPicker* folderPicker();
  static const DetailScreen* detailScreen();
};
