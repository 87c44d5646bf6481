#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace upnp {

// The body of an event notification: an e:propertyset whose e:property
// children each carry one changed state variable. A "LastChange" variable
// (AV services) holds an escaped Event document; its InstanceID's
// children are unpacked as variables of their own, named by element and
// valued by their "val" attribute. Null when the body is not a property
// set (a DOCTYPE anywhere makes it unreadable).
struct PropertySet {
  static std::optional<std::map<std::string, std::string>> parse(std::string_view body);
};

}  // namespace upnp
