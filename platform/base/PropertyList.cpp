#include "platform/base/PropertyList.h"

#include <locale.h>
#include <plist/plist.h>
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <memory>

#include "platform/base/AtomicFile.h"
#include "platform/base/BinaryPropertyList.h"
#include "platform/base/ScopedCLocale.h"

namespace base {
namespace {

struct PlistDeleter {
  void operator()(void* node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

struct MallocDeleter {
  void operator()(void* p) const { free(p); }
};
template <typename T>
using MallocPtr = std::unique_ptr<T, MallocDeleter>;

struct XmlDeleter {
  void operator()(char* p) const { plist_to_xml_free(p); }
};
struct BinaryDeleter {
  void operator()(char* p) const { plist_to_bin_free(p); }
};

constexpr std::string_view kBinaryMagic = "bplist00";
// Deeper nesting than this is not something we write; refusing it keeps the
// recursive readers (ours and the library's) off the end of the stack.
constexpr int kMaxDepth = 512;

// The library's XML reader recurses once per open <array> or <dict> and runs
// out of stack on a crafted file nested a million deep. Counting the open
// containers first is cheap; comments that contain such tags only make the
// count higher, never lower.
bool xmlNestingWithin(std::string_view xml, int limit) {
  int depth = 0;
  for (size_t lt = xml.find('<'); lt != std::string_view::npos; lt = xml.find('<', lt + 1)) {
    std::string_view tag = xml.substr(lt + 1);
    const bool closing = tag.starts_with('/');
    if (closing) tag.remove_prefix(1);
    size_t nameLength = tag.starts_with("array") ? 5 : tag.starts_with("dict") ? 4 : 0;
    if (nameLength == 0 || (tag.size() > nameLength && std::isalnum(static_cast<unsigned char>(tag[nameLength]))))
      continue;
    if (closing) {
      --depth;
      continue;
    }
    size_t gt = tag.find('>');
    if (gt != std::string_view::npos && gt > 0 && tag[gt - 1] == '/') continue;  // <array/>
    if (++depth > limit) return false;
  }
  return true;
}

// ---- Value -> plist_t --------------------------------------------------

plist_t newDate(Date date) {
  constexpr double kMin = std::numeric_limits<int32_t>::min();
  constexpr double kMax = std::numeric_limits<int32_t>::max();
  double seconds = std::isnan(date.secondsSince2001) ? 0.0 : std::clamp(date.secondsSince2001, kMin, kMax);
  double whole = std::floor(seconds);
  auto micros = static_cast<int32_t>(std::lround((seconds - whole) * 1e6));
  if (micros >= 1000000 && whole < kMax) {
    whole += 1;
    micros -= 1000000;
  }
  return plist_new_date(static_cast<int32_t>(whole), std::min(micros, 999999));
}

plist_t toNode(const Value& value);

plist_t newArray(const Value::Array& array) {
  plist_t node = plist_new_array();
  for (const Value& item : array)
    if (plist_t child = toNode(item)) plist_array_append_item(node, child);
  return node;
}

plist_t newDictionary(const Value::Dictionary& dict) {
  plist_t node = plist_new_dict();
  for (const auto& [key, item] : dict)
    if (plist_t child = toNode(item)) plist_dict_set_item(node, key.c_str(), child);
  return node;
}

// nullptr for null, which has no encoding.
plist_t toNode(const Value& value) {
  switch (value.type()) {
    case Value::Type::Null: return nullptr;
    case Value::Type::Bool: return plist_new_bool(*value.asBool() ? 1 : 0);
    // The library keeps integers as 64 raw bits and prints them signed.
    case Value::Type::Integer: return plist_new_uint(static_cast<uint64_t>(*value.asInteger()));
    case Value::Type::Real: return plist_new_real(*value.asReal());
    case Value::Type::String: return plist_new_string(value.asString()->c_str());
    case Value::Type::Data: {
      const Value::Data& data = *value.asData();
      return plist_new_data(reinterpret_cast<const char*>(data.data()), data.size());
    }
    case Value::Type::Date: return newDate(*value.asDate());
    case Value::Type::Array: return newArray(*value.asArray());
    case Value::Type::Dictionary: return newDictionary(*value.asDictionary());
  }
  return nullptr;
}

PlistPtr rootNode(const Value& value) {
  plist_t node = toNode(value);
  return PlistPtr(node ? node : plist_new_dict());
}

// ---- plist_t -> Value --------------------------------------------------

std::optional<Value> fromNode(plist_t node, int depth);

std::optional<Value> arrayFrom(plist_t node, int depth) {
  Value::Array array;
  const uint32_t count = plist_array_get_size(node);
  array.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    auto item = fromNode(plist_array_get_item(node, i), depth + 1);
    if (!item) return std::nullopt;
    array.push_back(std::move(*item));
  }
  return std::optional<Value>(std::in_place, std::move(array));
}

std::optional<Value> dictionaryFrom(plist_t node, int depth) {
  Value::Dictionary dict;
  plist_dict_iter rawIter = nullptr;
  plist_dict_new_iter(node, &rawIter);
  MallocPtr<void> iter(rawIter);
  for (;;) {
    char* rawKey = nullptr;
    plist_t child = nullptr;
    plist_dict_next_item(node, iter.get(), &rawKey, &child);
    MallocPtr<char> key(rawKey);
    if (!child) break;
    auto item = fromNode(child, depth + 1);
    if (!item || !key) return std::nullopt;
    dict.insert_or_assign(key.get(), std::move(*item));
  }
  return std::optional<Value>(std::in_place, std::move(dict));
}

std::optional<Value> fromNode(plist_t node, int depth) {
  if (!node || depth > kMaxDepth) return std::nullopt;
  switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
      uint8_t b = 0;
      plist_get_bool_val(node, &b);
      return Value(b != 0);
    }
    case PLIST_UINT:
    case PLIST_UID: {
      uint64_t u = 0;
      if (plist_get_node_type(node) == PLIST_UINT)
        plist_get_uint_val(node, &u);
      else
        plist_get_uid_val(node, &u);
      return Value(static_cast<int64_t>(u));
    }
    case PLIST_REAL: {
      double d = 0;
      plist_get_real_val(node, &d);
      return Value(d);
    }
    case PLIST_STRING:
    case PLIST_KEY: {
      uint64_t length = 0;
      const char* s = plist_get_string_ptr(node, &length);
      return Value(s ? std::string(s, length) : std::string());
    }
    case PLIST_DATA: {
      uint64_t length = 0;
      auto* p = reinterpret_cast<const uint8_t*>(plist_get_data_ptr(node, &length));
      return Value(p ? Value::Data(p, p + length) : Value::Data());
    }
    case PLIST_DATE: {
      int32_t sec = 0, usec = 0;
      plist_get_date_val(node, &sec, &usec);
      return Value(Date{sec + usec / 1e6});
    }
    case PLIST_ARRAY: return arrayFrom(node, depth);
    case PLIST_DICT: return dictionaryFrom(node, depth);
    case PLIST_NONE: break;
  }
  return std::nullopt;
}

std::optional<Value> failWith(std::string* error, const char* why) {
  if (error) *error = why;
  return std::nullopt;
}

}  // namespace

std::optional<Value> PropertyList::parse(std::string_view bytes, std::string* error) {
  if (bytes.empty()) return failWith(error, "empty property list");
  if (bytes.starts_with(kBinaryMagic)) return BinaryPropertyList::parse(bytes, error);
  if (bytes.size() > std::numeric_limits<uint32_t>::max()) return failWith(error, "property list too large");
  if (!xmlNestingWithin(bytes, kMaxDepth)) return failWith(error, "XML property list nested too deeply");
  plist_t raw = nullptr;
  {
    // The library reads and writes reals with strtod/snprintf.
    ScopedCLocale cLocale;
    plist_from_xml(bytes.data(), static_cast<uint32_t>(bytes.size()), &raw);
  }
  PlistPtr root(raw);
  if (!root) return failWith(error, "not a valid XML property list");
  auto value = fromNode(root.get(), 0);
  if (!value) return failWith(error, "XML property list nested too deeply");
  return value;
}

std::string PropertyList::toXml(const Value& value) {
  PlistPtr root = rootNode(value);
  char* raw = nullptr;
  uint32_t length = 0;
  {
    // The library reads and writes reals with strtod/snprintf.
    ScopedCLocale cLocale;
    plist_to_xml(root.get(), &raw, &length);
  }
  std::unique_ptr<char, XmlDeleter> text(raw);
  return text ? std::string(text.get(), length) : std::string();
}

std::string PropertyList::toBinary(const Value& value) {
  PlistPtr root = rootNode(value);
  char* raw = nullptr;
  uint32_t length = 0;
  plist_to_bin(root.get(), &raw, &length);
  std::unique_ptr<char, BinaryDeleter> bytes(raw);
  return bytes ? std::string(bytes.get(), length) : std::string();
}

std::optional<Value> PropertyList::readFile(const std::string& path, std::string* error) {
  auto bytes = readWholeFile(path, error);
  if (!bytes) return std::nullopt;
  return parse(*bytes, error);
}

bool PropertyList::writeFile(const std::string& path, const Value& value, mode_t mode, std::string* error) {
  return writeFileAtomically(path, toXml(value), mode, error);
}

}  // namespace base
