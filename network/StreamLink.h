#pragma once

#include <memory>
#include <optional>
#include <string>

class ResourceObject;

// What a followed address on the stream site means. Site pages (any
// address holding "aspx") load in the page and may carry the list type
// after "t="; every other address is a stream link: "+" stands for a
// blank, escapes are percent-decoded, and a "#Name" part names the stream
// ("#forsys", which asks for the system player, stays in the address).
class StreamLink {
 public:
  static bool isSitePage(const std::string& url);
  // The list type once the site page `url` has loaded: the digit after the
  // first "t=" (0 for anything else after it), or `current` without one.
  static int listTypeAfter(const std::string& url, int current);
  // The stream kind a list type gives: 2 video, 1 radio, 0 music radio,
  // anything else unclassified.
  static int kindForListType(int listType);
  // "+" as blanks, then percent-decoded; nullopt when an escape is broken,
  // the bytes are not UTF-8 or decode to a NUL (which would cut the
  // address short where it is handed on).
  static std::optional<std::string> decode(const std::string& url);
  // The record a stream link plays: name, address and kind. Null when the
  // link does not decode.
  static std::shared_ptr<ResourceObject> recordFor(const std::string& url, int listType);
};
