// The player as the program wires it: the screens that open it through
// PlayerScreen get the real player screen, and the stream addresses they
// may hand it are the ones the engine opens.

#include <gtest/gtest.h>

#include <string>

#include "app/MenuDestinations.h"
#include "app/PlayerScreen.h"
#include "library/LibraryScreens.h"
#include "platform/ui/ViewController.h"
#include "player/PlayerScreenSetup.h"
#include "player/VideoDisplayViewController.h"
#include "shell/LibrarySetup.h"
#include "tests/support/ScopedGlobals.h"

namespace {

TEST(PlayerWiringTest, TheWiringRegistersThePlayerScreenAndTheEnginesStreamCheck) {
  testsupport::OnScopeExit forget([] {
    MenuDestinations::reset();
    LibraryScreens::reset();
    forgetPlayerScreen();
  });
  forgetPlayerScreen();
  std::string why;
  EXPECT_EQ(PlayerScreen::make(), nullptr);
  EXPECT_FALSE(PlayerScreen::acceptsStream("http://127.0.0.1/clip.mkv", &why));
  EXPECT_FALSE(why.empty());

  registerLibraryScreens();
  auto screen = PlayerScreen::make();
  EXPECT_NE(dynamic_cast<VideoDisplayViewController*>(screen.get()), nullptr);
  EXPECT_NE(PlayerScreen::of(screen.get()), nullptr);
  const struct {
    const char* address;
    bool accepted;
  } cases[] = {
      {"http://127.0.0.1/clip.mkv", true},
      {"https://127.0.0.1/live.m3u8", true},
      {"/tmp/clip.mkv", false},  // a local file is no stream
      {"file:///tmp/clip.mkv", false},
  };
  for (const auto& c : cases) {
    why.clear();
    EXPECT_EQ(PlayerScreen::acceptsStream(c.address, &why), c.accepted) << c.address << ": " << why;
    EXPECT_EQ(why.empty(), c.accepted) << c.address;
  }
}

}  // namespace
