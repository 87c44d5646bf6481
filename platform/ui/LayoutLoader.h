#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/LayoutOwner.h"
#include "platform/ui/View.h"

namespace ui {

// Builds view trees from interface layouts: JSON files in the bundle's
// "layouts" folder (the format is described in resources/layouts/README.md).
// Views are made by class name; programs register their own view classes.
// Outlets and actions are bound to the owner by name (see LayoutOwner).
//
// A layout that cannot be used (missing, malformed, an unknown class,
// property, outlet or action) yields no view and an error naming the file
// and the element; nothing is bound to the owner then.
class LayoutLoader {
 public:
  using Factory = std::function<std::shared_ptr<View>()>;

  // Makes `className` available to layouts. A class registered again
  // replaces the earlier factory.
  static void registerClass(const std::string& className, Factory factory);
  static bool isClassRegistered(const std::string& className);

  // The file for a layout name: "<name>~pad.json" or "<name>~phone.json"
  // for the running device kind when present, else "<name>.json".
  static std::optional<std::string> pathForLayout(const std::string& name);

  static std::shared_ptr<View> loadLayout(const std::string& name, LayoutOwner& owner, std::string* error);
  static std::shared_ptr<View> loadFile(const std::string& path, LayoutOwner& owner, std::string* error);
  // `fileName` only names the source in messages.
  static std::shared_ptr<View> loadString(const std::string& json, const std::string& fileName, LayoutOwner& owner,
                                          std::string* error);
};

}  // namespace ui
