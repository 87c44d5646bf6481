#pragma once

// Makes the drawn bar and background classes (CustomNavigationBar,
// CustomToolBar, CustomProgressView, NavBarBackgroundGradientView,
// CustomCellBackground) available to interface layouts by class name.
// Safe to call more than once.
void registerAppSkinClasses();
