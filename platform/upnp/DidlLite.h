#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "platform/upnp/MediaObject.h"

namespace upnp {

// Reads a DIDL-Lite document as servers send it, with GUPnP-AV's parser: with or without an XML
// declaration, with stray leading blanks or a byte-order mark, escaped a
// second time, with prefixes it never declared and dates or durations in
// any shape. Appends one object per `container` and `item` element in
// document order (only items when `itemsOnly`). Answers false, appending
// nothing, when the bytes are not a DIDL-Lite document.
class DidlLite {
 public:
  static bool parse(std::string_view bytes, bool itemsOnly, std::vector<std::shared_ptr<MediaObject>>& objects);
};

}  // namespace upnp
