/*
 * Keeps the level, sink and start time process-wide, while each Logger holds only its module name.
 * The generated methods check enabled() before touching the arguments, so a disabled message costs
 * no formatting. write() formats outside the sink lock, then either hands the line to the sink or
 * prints it with the time elapsed since startup.
 */
#include "platform/base/Logger.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

#include "platform/base/Clock.h"

namespace base {
namespace {

std::atomic<int> gLevel{int(LogLevel::Info)};
std::mutex gSinkMutex;
Logger::Sink gSink;
// Set during static initialization, so printed times count from then rather than from any epoch.
const int64_t gStartMs = monotonicMs();

// Tries a 256-byte stack buffer first, working on a copy because vsnprintf consumes the va_list.
// If the text is cut short, n is its exact length, so a second pass with the untouched args fills
// a buffer of n+1; a 300-character message gets 301 bytes. On an encoding error the format string
// itself is returned.
std::string formatArgs(const char* fmt, va_list args) {
  va_list copy;
  va_copy(copy, args);
  char small[256];
  int n = vsnprintf(small, sizeof small, fmt, copy);
  va_end(copy);
  if (n < 0) return fmt;
  if (size_t(n) < sizeof small) return std::string(small, size_t(n));
  std::vector<char> big(size_t(n) + 1);
  vsnprintf(big.data(), big.size(), fmt, args);
  return std::string(big.data(), size_t(n));
}

}  // namespace

// Lower values are more severe, so with the default Info, error, warn and info pass while debug
// and trace are dropped.
bool Logger::enabled(LogLevel level) const { return int(level) <= gLevel.load(std::memory_order_relaxed); }

void Logger::setLevel(LogLevel level) { gLevel.store(int(level), std::memory_order_relaxed); }

LogLevel Logger::level() { return LogLevel(gLevel.load(std::memory_order_relaxed)); }

const char* Logger::levelName(LogLevel level) {
  switch (level) {
    case LogLevel::Error:
      return "error";
    case LogLevel::Warn:
      return "warn";
    case LogLevel::Info:
      return "info";
    case LogLevel::Debug:
      return "debug";
    case LogLevel::Trace:
      return "trace";
  }
  return "?";
}

std::optional<LogLevel> Logger::parseLevel(std::string_view name) {
  // Matching through levelName keeps accepted names identical to printed ones; the comparison is
  // case-sensitive.
  for (LogLevel l : {LogLevel::Error, LogLevel::Warn, LogLevel::Info, LogLevel::Debug, LogLevel::Trace}) {
    if (name == levelName(l)) return l;
  }
  return std::nullopt;
}

void Logger::setSink(Sink sink) {
  std::lock_guard lock(gSinkMutex);
  gSink = std::move(sink);
}

void Logger::write(LogLevel level, const char* fmt, va_list args) const {
  const std::string message = formatArgs(fmt, args);
  std::lock_guard lock(gSinkMutex);
  if (gSink) {
    gSink(level, module_, message);
    return;
  }
  // For example, 12345 ms prints as "   12.345".
  const int64_t ms = monotonicMs() - gStartMs;
  // One fprintf per line so lines from different threads never interleave.
  std::fprintf(stderr, "[%5lld.%03lld] [%s] %s: %s\n", (long long)(ms / 1000), (long long)(ms % 1000), module_,
               levelName(level), message.c_str());
}

#define PETREL_LOGGER_METHOD(name, lvl)           \
  void Logger::name(const char* fmt, ...) const { \
    if (!enabled(lvl)) return;                    \
    va_list args;                                 \
    va_start(args, fmt);                          \
    write(lvl, fmt, args);                        \
    va_end(args);                                 \
  }

PETREL_LOGGER_METHOD(error, LogLevel::Error)
PETREL_LOGGER_METHOD(warn, LogLevel::Warn)
PETREL_LOGGER_METHOD(info, LogLevel::Info)
PETREL_LOGGER_METHOD(debug, LogLevel::Debug)
PETREL_LOGGER_METHOD(trace, LogLevel::Trace)

#undef PETREL_LOGGER_METHOD

}  // namespace base
