/*
 * Registers the test hub and forwards the app's end-of-run save and rescans to the test's media
 * library, doing nothing while no library is set. DataHelper's hand-out asks AppConfig for the
 * current hub at each call, not for this one.
 */
#include "tests/support/hub/TestHub.h"

#include "app/AppConfig.h"
#include "app/DataHelper.h"
#include "media/MediaFactory.h"

namespace testsupport {

TestHub::~TestHub() {
  forgetLaunched(this);  // never leave a dangling instance
}

void TestHub::setInstance(bool pad, TestHub* hub) {
  setLaunched(pad, hub);
  DataHelper::setMediaFactoryProvider([]() -> MediaStore* {
    AppHub* current = AppConfig::getCurrentInstance();
    return current ? current->mediaFactory().get() : nullptr;
  });
}

void TestHub::applicationWillTerminate() {
  if (mediaFactory()) mediaFactory()->saveMediaInfos();
}

void TestHub::refreshMediaDataWithDirectory(const std::optional<std::string>& directory) {
  if (mediaFactory()) mediaFactory()->initMedias_withDirectory(1, directory);
}

void TestHub::reloadMediaDataWithDirectory(const std::optional<std::string>& directory) {
  if (mediaFactory()) mediaFactory()->initMedias_withDirectory(0, directory);
}

}  // namespace testsupport
