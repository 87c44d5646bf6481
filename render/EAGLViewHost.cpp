#include "render/EAGLViewHost.h"

#include <atomic>

namespace {
// Set on the main thread, read by the display worker at each draw.
std::atomic<EAGLViewHost*> currentHost{nullptr};
}  // namespace

EAGLViewHost* EAGLViewHost::current() { return currentHost.load(); }

void EAGLViewHost::setCurrent(EAGLViewHost* host) { currentHost = host; }
