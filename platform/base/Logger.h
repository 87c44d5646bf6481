#pragma once

#include <cstdarg>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace base {

enum class LogLevel { Error = 0, Warn, Info, Debug, Trace };

// A console logger for one module ("engine/audio", "net/ftp"). Messages at or
// below the process-wide level go to stderr as one line each:
//   [  12.345] [engine/audio] warn: message
// Formatting is printf-style and checked by the compiler.
class Logger {
 public:
  explicit constexpr Logger(const char* module) : module_(module) {}

  void error(const char* fmt, ...) const __attribute__((format(printf, 2, 3)));
  void warn(const char* fmt, ...) const __attribute__((format(printf, 2, 3)));
  void info(const char* fmt, ...) const __attribute__((format(printf, 2, 3)));
  void debug(const char* fmt, ...) const __attribute__((format(printf, 2, 3)));
  void trace(const char* fmt, ...) const __attribute__((format(printf, 2, 3)));

  bool enabled(LogLevel level) const;
  const char* module() const { return module_; }

  static void setLevel(LogLevel level);
  static LogLevel level();
  // "error", "warn", "info", "debug", "trace"; nullopt for anything else.
  static std::optional<LogLevel> parseLevel(std::string_view name);
  static const char* levelName(LogLevel level);

  // Replaces stderr as the destination (tests capture lines this way);
  // an empty function restores stderr.
  using Sink = std::function<void(LogLevel, std::string_view module, std::string_view message)>;
  static void setSink(Sink sink);

 private:
  void write(LogLevel level, const char* fmt, va_list args) const;

  const char* module_;
};

}  // namespace base
