#pragma once

// Guards for process-wide state a test changes. Each puts the state back when
// its scope ends, also when an assertion stops the test half way, so one
// failing test never changes what the next one sees.

#include <stdlib.h>

#include <optional>
#include <string>
#include <utility>

#include "platform/base/Device.h"
#include "platform/base/Module.h"

namespace testsupport {

// Sets (or, given nullopt, removes) one environment variable.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
    if (const char* old = ::getenv(name_.c_str())) previous_ = old;
    if (value)
      ::setenv(name_.c_str(), value->c_str(), 1);
    else
      ::unsetenv(name_.c_str());
  }
  ~ScopedEnv() {
    if (previous_)
      ::setenv(name_.c_str(), previous_->c_str(), 1);
    else
      ::unsetenv(name_.c_str());
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

// The device facts a test may override. Every test starts from none (the
// system's answers, a pad at scale 1), so the guard forgets the overrides
// when it is made and again when it goes.
class ScopedDeviceFacts {
 public:
  ScopedDeviceFacts() { base::Device::current().reset(); }
  ~ScopedDeviceFacts() { base::Device::current().reset(); }
  ScopedDeviceFacts(const ScopedDeviceFacts&) = delete;
  ScopedDeviceFacts& operator=(const ScopedDeviceFacts&) = delete;
};

// Loads the program's modules (web engine, system player) from another
// folder: an empty one shows what a missing module does. Modules already
// loaded from the usual folder are not looked at while it lasts.
class ScopedModuleFolder {
 public:
  explicit ScopedModuleFolder(std::string folder) { base::Module::setFolder(std::move(folder)); }
  ~ScopedModuleFolder() { base::Module::setFolder({}); }
  ScopedModuleFolder(const ScopedModuleFolder&) = delete;
  ScopedModuleFolder& operator=(const ScopedModuleFolder&) = delete;
};

// Runs `undo` when the scope ends: for a singleton of a layer above
// platform/base ("AppDelegate_Pad::setInstance(nullptr)").
template <class Undo>
class OnScopeExit {
 public:
  explicit OnScopeExit(Undo undo) : undo_(std::move(undo)) {}
  ~OnScopeExit() { undo_(); }
  OnScopeExit(const OnScopeExit&) = delete;
  OnScopeExit& operator=(const OnScopeExit&) = delete;

 private:
  Undo undo_;
};

}  // namespace testsupport
