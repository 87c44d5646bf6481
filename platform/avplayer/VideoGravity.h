#pragma once

namespace avplayer {

// How a picture sits in its view: whole with bars (aspect), or covering the
// view and cropped (aspect fill).
enum class VideoGravity { ResizeAspect, ResizeAspectFill };

struct Rect {
  double x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
};

// Where a width x height picture is drawn inside `bounds`; empty for an
// empty picture.
Rect videoRect(VideoGravity gravity, int width, int height, const Rect& bounds);

}  // namespace avplayer
