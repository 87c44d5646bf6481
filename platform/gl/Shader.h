#pragma once

#include <GLES2/gl2.h>

#include <string>
#include <string_view>

namespace gl {

// Compiles one shader in the current context; 0 and the compiler's log
// (at most 256 bytes) in `error` when it fails.
GLuint compileShader(GLenum type, std::string_view source, std::string* error = nullptr);

// Links a program from two compiled shaders and deletes them (the program
// keeps them); 0 and the linker's log in `error` when it fails. A shader
// of 0 fails at once.
GLuint linkProgram(GLuint vertex, GLuint fragment, std::string* error = nullptr);

}  // namespace gl
