#pragma once

// Lets GoogleTest print a base::Value readably in failure messages
// ({"key": [1, "two", 2.5, true, <00ff>, date(86400), null]}).

#include <ostream>

#include "platform/base/StringUtil.h"
#include "platform/base/Value.h"

namespace base {

inline void PrintTo(const Value& value, std::ostream* out) {
  switch (value.type()) {
    case Value::Type::Null:
      *out << "null";
      break;
    case Value::Type::Bool:
      *out << (*value.asBool() ? "true" : "false");
      break;
    case Value::Type::Integer:
      *out << *value.asInteger();
      break;
    case Value::Type::Real:
      *out << str::formatDouble(*value.asReal());
      break;
    case Value::Type::String:
      *out << '"' << *value.asString() << '"';
      break;
    case Value::Type::Date:
      *out << "date(" << str::formatDouble(value.asDate()->secondsSince2001) << ")";
      break;
    case Value::Type::Data: {
      static const char hex[] = "0123456789abcdef";
      *out << '<';
      for (auto byte : *value.asData()) *out << hex[byte >> 4] << hex[byte & 15];
      *out << '>';
      break;
    }
    case Value::Type::Array: {
      *out << '[';
      const char* separator = "";
      for (const Value& item : *value.asArray()) {
        *out << separator;
        PrintTo(item, out);
        separator = ", ";
      }
      *out << ']';
      break;
    }
    case Value::Type::Dictionary: {
      *out << '{';
      const char* separator = "";
      for (const auto& [key, item] : *value.asDictionary()) {
        *out << separator << '"' << key << "\": ";
        PrintTo(item, out);
        separator = ", ";
      }
      *out << '}';
      break;
    }
  }
}

}  // namespace base
