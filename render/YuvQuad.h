#pragma once

#include <GLES2/gl2.h>

#include <cstdint>

// The video picture's OpenGL ES objects in one context: the program made
// from the bundle's "SimpleVertex" and "SimpleFragment" shaders, the quad's
// vertex and index buffers and the three plane textures. The video view
// keeps one in its own context (for snapshots) and one in the window's
// context (for the compositing pass). Every call needs that context
// current; the names die with the context.
class YuvQuad {
 public:
  // Compiles, links and sets everything up; false (logged) on failure.
  bool build();
  bool isBuilt() const { return program_ != 0; }
  // Deletes the names (the owning context current).
  void release();
  // Puts a picture's planes into the textures: Y of width x height, U and
  // V of half that, rows tightly packed. The textures' storage is made
  // again only when the size changes.
  void upload(const uint8_t* y, const uint8_t* u, const uint8_t* v, int width, int height);
  // Draws the uploaded picture over the current viewport. `oneToOne`: the
  // viewport is the picture's size, so every plane is read without
  // filtering (the still image's colours, about half the work); scaled,
  // every plane is filtered. Leaves no vertex array enabled, for whoever
  // draws next in the same context.
  void draw(float brightness, bool oneToOne);

 private:
  bool compileShaders();
  GLuint compileShader_withType(const char* name, GLenum type);
  void setupVBOs();
  void initTextures();

  GLuint program_ = 0;
  GLuint positionSlot_ = 0, texCoordSlot_ = 0;
  GLuint texID_Y_ = 0, texID_U_ = 0, texID_V_ = 0;
  GLint textureUniform_Y_ = -1, textureUniform_U_ = -1, textureUniform_V_ = -1;
  GLint textureBrightness_ = -1;
  GLuint vertexBuffer_ = 0, indexBuffer_ = 0;
  int textureWidth_ = 0, textureHeight_ = 0;
  GLint filter_ = 0;  // the planes' filter, set only when it changes
};
