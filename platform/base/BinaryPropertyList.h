#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/base/Value.h"

namespace base {

// Reads the binary property-list form ("bplist00"). Done here rather than by
// the plist library, whose reader aborts the whole process on some damaged
// files (a dictionary key that holds a NUL byte): settings files come from
// disk and must never take the program down.
//
// Every offset, count and reference is checked against the input. Cycles,
// nesting deeper than 200 and lists whose values (shared objects are copied
// for each reference) would take more than 64 bytes of memory per input byte
// are rejected, before that memory is taken.
class BinaryPropertyList {
 public:
  BinaryPropertyList() = delete;

  static std::optional<Value> parse(std::string_view bytes, std::string* error = nullptr);
};

}  // namespace base
