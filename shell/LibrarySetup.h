#pragma once

// Registers the library screen with the main menu (MenuDestinations) and,
// with the library screen (LibraryScreens), the screens it hosts or
// presents: the settings page, the move-to-folder picker, the file
// details screen and the player (PlayerScreen); with the settings page,
// the subtitle style screen. Start-up calls it once, before the menu is
// made.
void registerLibraryScreens();
