/*
 * Compiles shaders and links them into a program in the current context. On failure, each step
 * frees what it created and puts the log in `error`. linkProgram() takes ownership of both
 * shaders, including on failure.
 */
#include "platform/gl/Shader.h"

namespace gl {
namespace {

constexpr GLsizei kLogBytes = 256;

}  // namespace

GLuint compileShader(GLenum type, std::string_view source, std::string* error) {
  GLuint shader = glCreateShader(type);
  const char* text = source.data();
  // The explicit length means the source need not end in a NUL.
  const GLint length = GLint(source.size());
  glShaderSource(shader, 1, &text, &length);
  glCompileShader(shader);
  GLint compiled = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
  if (compiled) return shader;
  if (error) {
    char info[kLogBytes] = {};
    // The log is cut to 255 characters and a terminating NUL.
    glGetShaderInfoLog(shader, kLogBytes, nullptr, info);
    *error = info;
  }
  glDeleteShader(shader);
  return 0;
}

GLuint linkProgram(GLuint vertex, GLuint fragment, std::string* error) {
  // A failed compile yields 0, so the other shader is deleted here to avoid leaking it.
  if (!vertex || !fragment) {
    if (vertex) glDeleteShader(vertex);
    if (fragment) glDeleteShader(fragment);
    if (error) *error = "a shader did not compile";
    return 0;
  }
  GLuint program = glCreateProgram();
  glAttachShader(program, vertex);
  glAttachShader(program, fragment);
  glLinkProgram(program);
  // Once the shaders are attached, deleting them only marks them: the program keeps them until it
  // is deleted.
  glDeleteShader(vertex);
  glDeleteShader(fragment);
  GLint linked = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (linked) return program;
  if (error) {
    char info[kLogBytes] = {};
    glGetProgramInfoLog(program, kLogBytes, nullptr, info);
    *error = info;
  }
  glDeleteProgram(program);
  return 0;
}

}  // namespace gl
