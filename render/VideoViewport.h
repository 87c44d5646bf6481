#pragma once

// A GL viewport: origin and size in pixels of the render buffer.
struct VideoViewport {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool isEmpty() const { return width <= 0 || height <= 0; }
  bool operator==(const VideoViewport&) const = default;
};

// Where a bw x bh picture is drawn in a view of W x H points.
//
// The picture is fitted (whole picture, bars where the shapes differ) or,
// with `fill`, enlarged until it covers the view and cropped equally on
// both sides (a negative origin). With `retina` the rectangle is given in
// pixels of a render buffer twice the point size. With `screenLock` a view
// taller than wide is taken as its landscape twin, since the player then
// stays in landscape.
//
// An empty picture or an empty view gives an empty viewport: nothing is
// drawn.
VideoViewport compute_video_viewport(int bw, int bh, bool retina, bool fill, double W, double H, bool screenLock);
