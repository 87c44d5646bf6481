#include "platform/base/Value.h"

namespace base {

const char* Value::typeName(Type type) {
  switch (type) {
    case Type::Null:
      return "null";
    case Type::Bool:
      return "bool";
    case Type::Integer:
      return "integer";
    case Type::Real:
      return "real";
    case Type::String:
      return "string";
    case Type::Data:
      return "data";
    case Type::Date:
      return "date";
    case Type::Array:
      return "array";
    case Type::Dictionary:
      return "dictionary";
  }
  return "unknown";
}

const Value* Value::find(const std::string& key) const {
  const Dictionary* dict = asDictionary();
  if (!dict) return nullptr;
  auto it = dict->find(key);
  return it == dict->end() ? nullptr : &it->second;
}

}  // namespace base
