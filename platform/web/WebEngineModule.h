#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/web/WebEngine.h"

namespace web {

// The web engine's module: the engine and the many libraries it pulls in
// are loaded when a page is first shown, not when the program starts.
struct WebEngineModule {
  // An engine for a view of width x height points at `scale` pixels per
  // point; nullptr when the engine cannot start, and `error` says why.
  // `client` outlives it.
  std::unique_ptr<WebEngine> (*makeEngine)(WebEngineClient& client, uint32_t width, uint32_t height, double scale,
                                           std::string* error);

  static constexpr const char* kName = "petrel_web_engine";
  // The module's one exported function returns its WebEngineModule.
  static constexpr const char* kEntry = "petrel_web_engine_module_v1";
  using Entry = const WebEngineModule* (*)();

  // The module, loaded on first use; nullptr when it or its libraries are
  // missing, and `error` says why.
  static const WebEngineModule* shared(std::string* error);
};

}  // namespace web
