/*
 * Reading picks a parser by the binary magic prefix and otherwise falls back to XML. Writing turns
 * a Value tree into libplist nodes and lets the library serialize them, with owning pointers
 * freeing both the node tree and the produced buffer. Strings bound for XML are carried through
 * XmlPropertyList first, and nulls produce no node, so their containers skip them. File reads are
 * capped in size before parsing.
 */
#include "platform/base/PropertyList.h"

#include <locale.h>
#include <plist/plist.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "platform/base/AtomicFile.h"
#include "platform/base/BinaryPropertyList.h"
#include "platform/base/ScopedCLocale.h"
#include "platform/base/XmlPropertyList.h"

namespace base {
namespace {

struct PlistDeleter {
  void operator()(void* node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

struct XmlDeleter {
  void operator()(char* p) const { plist_to_xml_free(p); }
};
struct BinaryDeleter {
  void operator()(char* p) const { plist_to_bin_free(p); }
};

constexpr std::string_view kBinaryMagic = "bplist00";
// Far above any list we write (a records file of a hundred thousand items is
// about 10 MB); a bigger file is not read into memory at all.
constexpr std::uint64_t kMaxFileSize = 32 << 20;

// ---- Value -> plist_t --------------------------------------------------

plist_t newDate(Date date) {
  constexpr double kMin = std::numeric_limits<int32_t>::min();
  constexpr double kMax = std::numeric_limits<int32_t>::max();
  // Seconds are clamped to the int32 range passed to plist_new_date, and NaN becomes 2001 itself.
  double seconds = std::isnan(date.secondsSince2001) ? 0.0 : std::clamp(date.secondsSince2001, kMin, kMax);
  // floor keeps the fraction non-negative: -1.25 s becomes -2 s plus 750000 µs.
  double whole = std::floor(seconds);
  auto micros = static_cast<int32_t>(std::lround((seconds - whole) * 1e6));
  // Rounding can reach a full second: 1.9999996 s gives whole 1 and micros 1000000, which carry to
  // 2 and 0. At kMax there is no room to carry, so min holds micros to 999999.
  if (micros >= 1000000 && whole < kMax) {
    whole += 1;
    micros -= 1000000;
  }
  return plist_new_date(static_cast<int32_t>(whole), std::min(micros, 999999));
}

plist_t toNode(const Value& value, bool xml);

// Strings go to the library as C strings; to XML they go carried (see
// XmlPropertyList::carryForeignBytes), so that no byte is lost.
std::string stringFor(const std::string& bytes, bool xml) {
  return xml ? XmlPropertyList::carryForeignBytes(bytes, true) : bytes;
}

plist_t newArray(const Value::Array& array, bool xml) {
  plist_t node = plist_new_array();
  for (const Value& item : array)
    if (plist_t child = toNode(item, xml)) plist_array_append_item(node, child);
  return node;
}

plist_t newDictionary(const Value::Dictionary& dict, bool xml) {
  plist_t node = plist_new_dict();
  for (const auto& [key, item] : dict)
    if (plist_t child = toNode(item, xml)) plist_dict_set_item(node, stringFor(key, xml).c_str(), child);
  return node;
}

// nullptr for null, which has no encoding.
plist_t toNode(const Value& value, bool xml) {
  switch (value.type()) {
    case Value::Type::Null:
      return nullptr;
    case Value::Type::Bool:
      return plist_new_bool(*value.asBool() ? 1 : 0);
    // The library keeps integers as 64 raw bits and prints them signed.
    case Value::Type::Integer:
      return plist_new_uint(static_cast<uint64_t>(*value.asInteger()));
    case Value::Type::Real:
      return plist_new_real(*value.asReal());
    case Value::Type::String:
      return plist_new_string(stringFor(*value.asString(), xml).c_str());
    case Value::Type::Data: {
      const Value::Data& data = *value.asData();
      // Passed with an explicit length, so bytes after a NUL are kept.
      return plist_new_data(reinterpret_cast<const char*>(data.data()), data.size());
    }
    case Value::Type::Date:
      return newDate(*value.asDate());
    case Value::Type::Array:
      return newArray(*value.asArray(), xml);
    case Value::Type::Dictionary:
      return newDictionary(*value.asDictionary(), xml);
  }
  return nullptr;
}

PlistPtr rootNode(const Value& value, bool xml) {
  plist_t node = toNode(value, xml);
  // A null root becomes an empty dictionary, so the library always has a node to serialize.
  return PlistPtr(node ? node : plist_new_dict());
}

std::optional<Value> failWith(std::string* error, const char* why) {
  if (error) *error = why;
  return std::nullopt;
}

}  // namespace

std::optional<Value> PropertyList::parse(std::string_view bytes, std::string* error) {
  // Empty input is refused before the magic is looked for.
  if (bytes.empty()) return failWith(error, "empty property list");
  if (bytes.starts_with(kBinaryMagic)) return BinaryPropertyList::parse(bytes, error);
  // Anything without the binary magic goes to the XML parser, which reports foreign bytes as its
  // own error.
  return XmlPropertyList::parse(bytes, error);
}

std::string PropertyList::toXml(const Value& value) {
  PlistPtr root = rootNode(value, true);
  char* raw = nullptr;
  uint32_t length = 0;
  {
    // The library reads and writes reals with strtod/snprintf.
    ScopedCLocale cLocale;
    plist_to_xml(root.get(), &raw, &length);
  }
  // The buffer is taken over right away so it is freed with the library's matching function; a
  // null buffer after a failure gives an empty string.
  std::unique_ptr<char, XmlDeleter> text(raw);
  return text ? std::string(text.get(), length) : std::string();
}

std::string PropertyList::toBinary(const Value& value) {
  PlistPtr root = rootNode(value, false);
  char* raw = nullptr;
  uint32_t length = 0;
  plist_to_bin(root.get(), &raw, &length);
  std::unique_ptr<char, BinaryDeleter> bytes(raw);
  // As with XML, a failed conversion leaves raw null, and the answer is an empty string.
  return bytes ? std::string(bytes.get(), length) : std::string();
}

std::optional<Value> PropertyList::readFile(const std::string& path, std::string* error) {
  // The size cap is handed to readWholeFile; when it answers nothing, parse is skipped.
  auto bytes = readWholeFile(path, error, kMaxFileSize);
  if (!bytes) return std::nullopt;
  return parse(*bytes, error);
}

bool PropertyList::writeFile(const std::string& path, const Value& value, mode_t mode, std::string* error) {
  // Always writes the XML form, whatever form the file was read in.
  return writeFileAtomically(path, toXml(value), mode, error);
}

}  // namespace base
