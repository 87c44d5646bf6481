/*
 * Loads the web engine module through base::Module by its name and entry.
 */
#include "platform/web/WebEngineModule.h"

#include "platform/base/Module.h"

namespace web {

const WebEngineModule* WebEngineModule::shared(std::string* error) {
  return base::Module::table<WebEngineModule>(kName, kEntry, "the web engine", error);
}

}  // namespace web
