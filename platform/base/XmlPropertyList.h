#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/base/Value.h"

namespace base {

// Reads the XML property-list form. Done here over libxml2's parser rather
// than by the plist library: that library frees its trees recursively, so a
// file nested a million deep took the process down with it, and no count of
// tags done beforehand can be trusted once comments, CDATA, processing
// instructions and attribute values may hold tag look-alikes. libxml2 knows
// what is markup and refuses elements nested past 256; the values are built
// with a stack of our own that stops at the first container nested too deep.
//
// Accepted: one <plist> element holding one value, or a bare value; <dict>
// (alternating <key> and value), <array>, <string>, <integer> (decimal or
// 0x hexadecimal), <real>, <true/>, <false/>, <date> (YYYY-MM-DDTHH:MM:SSZ)
// and <data> (base64). Comments, processing instructions and a DOCTYPE are
// skipped; CDATA is text. Entities defined by a DOCTYPE, external entities
// and anything else give an error. Containers nest at most 200 deep.
class XmlPropertyList {
 public:
  static constexpr int kMaxDepth = 200;

  XmlPropertyList() = delete;

  static std::optional<Value> parse(std::string_view bytes, std::string* error = nullptr);

  // Strings are bytes (a file name need not be UTF-8, a title may hold a
  // control character or a NUL), and XML cannot hold every byte. Each byte
  // that is not part of a character XML allows becomes the code point
  // U+10FF00 + byte, so that every string reads back exactly. The writer
  // does this to strings and keys, and also to carriage returns (XML readers
  // turn a raw one into a line feed) and to the bytes of a real U+10FFxx.
  // The reader does it to the whole document before parsing (other writers
  // put such bytes in raw) and undoes it in strings and keys, so a U+10FFxx
  // in a file always stands for a byte.
  static std::string carryForeignBytes(std::string_view bytes, bool forWriting);
  static std::string restoreForeignBytes(std::string text);
};

}  // namespace base
