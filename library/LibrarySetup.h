#pragma once

// Registers the library screen with the main menu (MenuDestinations) and,
// with the library screen (LibraryScreens), the screens it hosts or
// presents: the settings page, the move-to-folder picker and the file
// details screen. Start-up calls it once, before the menu is made.
void registerLibraryScreens();
