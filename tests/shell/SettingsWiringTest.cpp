// The settings page as the program wires it: its subtitle row pushes the
// subtitle style screen registerLibraryScreens registers.

#include <gtest/gtest.h>

#include "player/SubtitleController.h"
#include "shell/LibrarySetup.h"
#include "tests/app/SettingsPageFixture.h"

namespace {

using testsupport::SettingsPageTest;

TEST_F(SettingsPageTest, SubtitleRowPushesTheStyleScreenWhoseBackPopsIt) {
  registerLibraryScreens();  // the program's wiring makes the style screen
  show();
  ASSERT_TRUE(tapInRow({2, 1}));
  driver->advance(1);
  const auto style = std::dynamic_pointer_cast<SubtitleController>(page->sc());
  ASSERT_NE(style, nullptr);
  EXPECT_EQ(nav->topViewController(), style.get());
  EXPECT_EQ(style->parentController(), page.get());
  style->btnBackClick(nullptr);
  driver->advance(1);
  EXPECT_EQ(nav->topViewController(), host.get());
  // The same screen next time.
  auto first = page->sc();
  ASSERT_TRUE(tapInRow({2, 1}));
  driver->advance(1);
  EXPECT_EQ(page->sc(), first);
}

}  // namespace
