#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Control.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/View.h"

namespace ui {

// One object made from a layout element: a view, a navigation item or a
// bar item (exactly one is set).
struct LayoutObject {
  std::shared_ptr<View> view;
  std::shared_ptr<NavigationItem> navigationItem;
  std::shared_ptr<BarButtonItem> barButtonItem;
};

// The object a layout is loaded for. C++ cannot look fields and member
// functions up by name, so an owner declares them: outlet() names a field
// that takes the element with that outlet name, action() and itemAction()
// name the operations a control event or a bar item may call. The layout
// loader binds by these names and reports any name the owner lacks.
class LayoutOwner {
 public:
  using ControlAction = std::function<void(Control* sender, Event* event)>;
  using ItemAction = std::function<void(BarButtonItem* sender)>;

  struct Outlet {
    std::string typeName;  // for messages
    // Whether the object fits the field (of the right class); with
    // `store`, also puts it there.
    std::function<bool(const LayoutObject&, bool store)> bind;
  };

  LayoutOwner() = default;
  virtual ~LayoutOwner() = default;
  LayoutOwner(const LayoutOwner&) = delete;
  LayoutOwner& operator=(const LayoutOwner&) = delete;

  // Declares `field` as the outlet `name`. The field must live as long as
  // the owner (a data member).
  template <typename T>
  void outlet(const std::string& name, std::shared_ptr<T>& field) {
    outlets_[name] = Outlet{typeid(T).name(), [&field](const LayoutObject& o, bool store) -> bool {
                              std::shared_ptr<T> p;
                              if constexpr (std::is_base_of_v<View, T>) {
                                p = std::dynamic_pointer_cast<T>(o.view);
                              } else if constexpr (std::is_same_v<T, NavigationItem>) {
                                p = o.navigationItem;
                              } else {
                                static_assert(std::is_same_v<T, BarButtonItem>, "outlets hold views or bar items");
                                p = o.barButtonItem;
                              }
                              if (!p) return false;
                              if (store) field = std::move(p);
                              return true;
                            }};
  }
  void action(const std::string& name, ControlAction fn) { actions_[name] = std::move(fn); }
  void itemAction(const std::string& name, ItemAction fn) { itemActions_[name] = std::move(fn); }

  const Outlet* findOutlet(const std::string& name) const {
    auto it = outlets_.find(name);
    return it == outlets_.end() ? nullptr : &it->second;
  }
  const ControlAction* findAction(const std::string& name) const {
    auto it = actions_.find(name);
    return it == actions_.end() ? nullptr : &it->second;
  }
  const ItemAction* findItemAction(const std::string& name) const {
    auto it = itemActions_.find(name);
    return it == itemActions_.end() ? nullptr : &it->second;
  }

 private:
  std::map<std::string, Outlet> outlets_;
  std::map<std::string, ControlAction> actions_;
  std::map<std::string, ItemAction> itemActions_;
};

}  // namespace ui
