#include "platform/web/WebEngineModule.h"

#include "platform/base/Module.h"

namespace web {

const WebEngineModule* WebEngineModule::shared(std::string* error) {
  std::string why;
  const WebEngineModule* module = base::Module::table<WebEngineModule>(kName, kEntry, &why);
  if (!module && error) *error = "the web engine is not available: " + why;
  return module;
}

}  // namespace web
