/*
 * Keeps every registration in one function-local static registry. A lookup treats an entry without
 * a make factory as absent, so registering one with an empty make is the same as not registering
 * it.
 */
#include "library/LibraryScreens.h"

#include <map>

namespace {

struct Registry {
  std::map<int, LibraryScreens::Page> pages;
  LibraryScreens::FolderPicker picker;
  LibraryScreens::DetailScreen details;
};

Registry& registry() {
  static Registry r;
  return r;
}

}  // namespace

void LibraryScreens::setPage(int curViewIndex, Page page) { registry().pages[curViewIndex] = std::move(page); }

void LibraryScreens::setFolderPicker(FolderPicker picker) { registry().picker = std::move(picker); }

void LibraryScreens::setDetailScreen(DetailScreen details) { registry().details = std::move(details); }

// Pointers handed out by the lookups point into the registry and stop being valid after this call.
void LibraryScreens::reset() { registry() = Registry(); }

const LibraryScreens::Page* LibraryScreens::page(int curViewIndex) {
  const auto it = registry().pages.find(curViewIndex);
  return it != registry().pages.end() && it->second.make ? &it->second : nullptr;
}

const LibraryScreens::FolderPicker* LibraryScreens::folderPicker() {
  return registry().picker.make ? &registry().picker : nullptr;
}

const LibraryScreens::DetailScreen* LibraryScreens::detailScreen() {
  return registry().details.make ? &registry().details : nullptr;
}
