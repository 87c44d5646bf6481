#pragma once

#include <array>
#include <optional>
#include <string>

namespace testsupport {

// What the X server named by DISPLAY shows at (x, y) of the top-level
// window titled `title` on any of its screens (R, G, B): the presented
// frame, not a GL back buffer. Nothing when there is no such window.
std::optional<std::array<int, 3>> xWindowPixel(const std::string& title, int x, int y);

// Resizes the top-level window titled `title` as a window manager's
// maximise or a drag of its corner does; false when there is no such window.
bool resizeXWindow(const std::string& title, int width, int height);

// The size in pixels of the top-level window titled `title`, if there is one.
std::optional<std::array<int, 2>> xWindowSize(const std::string& title);

}  // namespace testsupport
