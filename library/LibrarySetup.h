#pragma once

// Registers the library screen with the main menu (MenuDestinations) and
// the screens it presents with the library screen (LibraryScreens): the
// move-to-folder picker and the file details screen. Start-up calls it
// once, before the menu is made.
void registerLibraryScreens();
