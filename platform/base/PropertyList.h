#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/base/Value.h"

namespace base {

// Reading and writing property lists in their XML and binary forms.
//
// What the formats cannot hold: null has no encoding, so null dictionary
// entries and array elements are left out and a null root is written as an
// empty dictionary; in the binary form strings end at their first NUL byte
// and must be UTF-8 (the XML form keeps any bytes); integers above
// INT64_MAX read back as negative numbers; dates are kept to the microsecond
// in the binary form but to the whole second in XML, and only within about
// 68 years of 2001 (later ones are clamped).
class PropertyList {
 public:
  PropertyList() = delete;

  // Reads an XML (see XmlPropertyList.h) or a binary ("bplist00", see
  // BinaryPropertyList.h) property list. Damaged, truncated or foreign bytes
  // give nullopt and a reason in error. Containers nest at most 200 deep.
  static std::optional<Value> parse(std::string_view bytes, std::string* error = nullptr);

  static std::string toXml(const Value& value);
  static std::string toBinary(const Value& value);

  // Files above 32 MB are refused unread.
  static std::optional<Value> readFile(const std::string& path, std::string* error = nullptr);
  // Writes the XML form, replacing path atomically (see AtomicFile.h).
  static bool writeFile(const std::string& path, const Value& value, mode_t mode = 0644, std::string* error = nullptr);
};

}  // namespace base
