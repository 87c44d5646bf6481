#pragma once

#include <string>
#include <vector>

#include "platform/upnp/MediaResource.h"

namespace upnp {

// A container or an item of a media server's content directory, as one
// DIDL-Lite `container` or `item` element describes it.
struct MediaObject {
  bool isContainer = false;
  std::string objectId;                  // the `id` attribute
  std::string title;                     // dc:title
  std::string uri;                       // an item's media: the text of its last `res`; "" when it has none
  std::vector<MediaResource> resources;  // an item's `res` elements in order
};

}  // namespace upnp
