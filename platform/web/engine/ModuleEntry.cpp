// The web engine's module: its one exported function, which the program
// finds by name when it loads the module (see WebEngineModule).
#include "platform/web/WebEngineModule.h"
#include "platform/web/engine/WpeEngine.h"

extern "C" __attribute__((visibility("default"))) const web::WebEngineModule* petrel_web_engine_module_v1() {
  static const web::WebEngineModule module{&web::WpeEngine::make};
  return &module;
}
