// The stream page as the program wires it (registerLibraryScreens): the
// menu's Streams button and the library screen's page make it, and its
// bookmark opens the stream favourites.

#include <gtest/gtest.h>

#include <chrono>

#include "app/MenuDestinations.h"
#include "library/LibraryScreens.h"
#include "library/StartViewController_IP.h"
#include "network/StreamFavController.h"
#include "network/StreamWebViewController.h"
#include "platform/base/RunLoop.h"
#include "platform/ui/NavigationController.h"
#include "shell/LibrarySetup.h"
#include "tests/support/ScopedGlobals.h"

namespace {

using namespace std::chrono_literals;

// The menu's Streams button and the library screen's page 5 make the page.
TEST(StreamPageRegistrationTest, TheMenuAndTheLibraryScreenMakeTheStreamPage) {
  testsupport::OnScopeExit forget([] {
    MenuDestinations::reset();
    LibraryScreens::reset();
    StreamWebViewController::setFavouritesFactory({});
  });
  base::RunLoop loop;
  loop.makeMain();
  registerLibraryScreens();
  auto fromMenu = MenuDestinations::makeStreamPage();
  EXPECT_NE(dynamic_cast<StreamWebViewController*>(fromMenu.get()), nullptr);
  const LibraryScreens::Page* hosted = LibraryScreens::page(StartViewController_IP::kPageStream);
  ASSERT_NE(hosted, nullptr);
  auto host = std::make_shared<StartViewController_IP>();
  auto made = hosted->make(*host);
  auto* hostedPage = dynamic_cast<StreamWebViewController*>(made.get());
  ASSERT_NE(hostedPage, nullptr);
  EXPECT_EQ(hostedPage->parentDel(), host.get());

  // The bookmark opens the stream favourites.
  auto* page = dynamic_cast<StreamWebViewController*>(fromMenu.get());
  auto nav = std::make_shared<ui::NavigationController>(fromMenu);
  page->btnFavClick();
  loop.runFor(500ms);  // the push animation
  EXPECT_NE(dynamic_cast<StreamFavController*>(nav->topViewController()), nullptr);
}

}  // namespace
