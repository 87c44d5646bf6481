#pragma once

#include <GLES2/gl2.h>

#include <cstdint>
#include <vector>

#include "platform/ui/Geometry.h"

typedef struct _cairo cairo_t;

// Shows pixels made outside the view tree (a video picture) where a view
// sits: painted into a Cairo snapshot, or drawn with OpenGL ES into the
// window's framebuffer under the drawn tree.
namespace picture_drawing {

// Paints opaque RGBA pixels (top row first, rows `stride` bytes apart)
// scaled into `dest`.
void paintRgba(cairo_t* cr, const uint8_t* rgba, int width, int height, int stride, const ui::Rect& dest);

// Draws RGBA pixels into `pixels` (origin top-left) of a framebuffer
// `framebufferHeight` pixels high, with the window's context current. The
// program and texture are made once per window context. Nothing is drawn
// outside `clip` (pixels, origin top-left) when it is given. Main thread
// only.
void drawRgbaGL(const uint8_t* rgba, int width, int height, int stride, const ui::Rect& pixels,
                double framebufferHeight, const ui::Rect* clip = nullptr);

}  // namespace picture_drawing
