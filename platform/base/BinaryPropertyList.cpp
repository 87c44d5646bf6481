#include "platform/base/BinaryPropertyList.h"

#include <bit>
#include <cstdint>
#include <vector>

#include "platform/base/StringUtil.h"

namespace base {
namespace {

// Layout: "bplist00", the objects, a table of object offsets, and a 32-byte
// trailer giving the offset width, the reference width, the number of
// objects, the root object and where the offset table starts. Multi-byte
// numbers are big-endian. Each object starts with a marker byte: the high
// nibble is its type, the low one its size or length (0xF: an integer object
// with the length follows).
constexpr size_t kHeaderSize = 8;
constexpr size_t kTrailerSize = 32;
constexpr int kMaxDepth = 200;  // as the XML reader
// Shared objects are expanded into copies, so a small file can describe a
// huge tree: a few hundred bytes of references to references ask for
// billions of values, and a 60 KB file of references to one long string for
// gigabytes. Every value is charged (its own size and the bytes it holds)
// before it is made, against a budget proportional to the file. Real lists
// use a small part of it.
constexpr std::uint64_t kBudgetPerByte = 64;
constexpr std::uint64_t kBudgetSlack = 1 << 20;
constexpr std::uint64_t kValueCost = sizeof(Value);
constexpr std::uint64_t kEntryCost = 64;  // a dictionary node besides its key and value

class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes), budget_(kBudgetPerByte * bytes.size() + kBudgetSlack) {}

  std::optional<Value> run(std::string* error) {
    std::optional<Value> root;
    if (readTrailer()) root = object(top_, 0);
    if (!root && error) *error = std::string("damaged binary property list: ") + why_;
    return root;
  }

 private:
  std::uint8_t byteAt(size_t pos) const { return static_cast<std::uint8_t>(bytes_[pos]); }

  // The caller has checked that [pos, pos + width) lies inside the input.
  std::uint64_t bigEndian(size_t pos, size_t width) const {
    std::uint64_t value = 0;
    for (size_t i = 0; i < width; ++i) value = value << 8 | byteAt(pos + i);
    return value;
  }

  // True when width bytes from pos lie inside the object area.
  bool fits(size_t pos, std::uint64_t width) const { return pos <= objectsEnd_ && width <= objectsEnd_ - pos; }

  // Takes cost from the budget; false once the expansion would go past it.
  bool charge(std::uint64_t cost) {
    if (cost > budget_) return fail("too many or too large values when expanded");
    budget_ -= cost;
    return true;
  }

  bool fail(const char* why) {
    if (!why_[0]) why_ = why;
    return false;
  }
  std::optional<Value> reject(const char* why) {
    fail(why);
    return std::nullopt;
  }

  bool readTrailer() {
    if (bytes_.size() < kHeaderSize + 1 + kTrailerSize) return fail("too short");
    const size_t trailer = bytes_.size() - kTrailerSize;
    offsetSize_ = byteAt(trailer + 6);
    refSize_ = byteAt(trailer + 7);
    numObjects_ = bigEndian(trailer + 8, 8);
    top_ = bigEndian(trailer + 16, 8);
    tableOffset_ = bigEndian(trailer + 24, 8);
    objectsEnd_ = trailer;
    if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8) return fail("bad integer widths");
    if (numObjects_ == 0 || top_ >= numObjects_) return fail("bad object count or root");
    if (tableOffset_ < kHeaderSize || tableOffset_ > objectsEnd_ ||
        numObjects_ > (objectsEnd_ - tableOffset_) / offsetSize_)
      return fail("offset table outside the file");
    active_.assign(numObjects_, false);
    return true;
  }

  // The length in a marker's low nibble, or the integer object after it.
  bool length(size_t& pos, std::uint8_t info, std::uint64_t& n) {
    if (info != 0xF) {
      n = info;
      return true;
    }
    if (!fits(pos, 1)) return fail("truncated length");
    const std::uint8_t marker = byteAt(pos++);
    if ((marker & 0xF0) != 0x10 || (marker & 0x0F) > 3) return fail("bad length");
    const size_t width = size_t{1} << (marker & 0x0F);
    if (!fits(pos, width)) return fail("truncated length");
    n = bigEndian(pos, width);
    pos += width;
    return true;
  }

  std::optional<Value> object(std::uint64_t ref, int depth) {
    if (ref >= numObjects_) return reject("reference out of range");
    if (depth > kMaxDepth) return reject("nested too deeply");
    if (!charge(kValueCost)) return std::nullopt;
    if (active_[ref]) return reject("an object contains itself");
    const std::uint64_t offset = bigEndian(tableOffset_ + ref * offsetSize_, offsetSize_);
    if (offset < kHeaderSize || offset >= objectsEnd_) return reject("object offset out of range");
    active_[ref] = true;
    std::optional<Value> value = objectAt(static_cast<size_t>(offset), depth);
    active_[ref] = false;
    return value;
  }

  std::optional<Value> objectAt(size_t pos, int depth) {
    const std::uint8_t marker = byteAt(pos++);
    const std::uint8_t info = marker & 0x0F;
    switch (marker >> 4) {
      case 0x0:
        return simple(marker);
      case 0x1:
        return integer(pos, info);
      case 0x2:
        return real(pos, info);
      case 0x3:
        if (marker != 0x33 || !fits(pos, 8)) return reject("bad date");
        return Value(Date{std::bit_cast<double>(bigEndian(pos, 8))});
      case 0x4:
        return bytesObject(pos, info, 1);
      case 0x5:
        return bytesObject(pos, info, 1);
      case 0x6:
        return bytesObject(pos, info, 2);
      case 0x8: {  // a uid: an unsigned number of info + 1 bytes
        if (info > 7 || !fits(pos, info + 1u)) return reject("bad uid");
        return Value(static_cast<std::int64_t>(bigEndian(pos, info + 1u)));
      }
      case 0xA:
      case 0xC:
        return array(pos, info, depth);  // a set reads as an array
      case 0xD:
        return dictionary(pos, info, depth);
      default:
        return reject("unknown object type");
    }
  }

  std::optional<Value> simple(std::uint8_t marker) {
    switch (marker) {
      case 0x00:
        return Value();
      case 0x08:
        return Value(false);
      case 0x09:
        return Value(true);
      default:
        return reject("unknown object type");
    }
  }

  // 1, 2 and 4 bytes are unsigned, 8 bytes signed; of 16 bytes only the low
  // 8 are kept.
  std::optional<Value> integer(size_t pos, std::uint8_t info) {
    if (info > 4) return reject("bad integer size");
    const size_t width = size_t{1} << info;
    if (!fits(pos, width)) return reject("truncated integer");
    const size_t skip = width == 16 ? 8 : 0;
    return Value(static_cast<std::int64_t>(bigEndian(pos + skip, width - skip)));
  }

  std::optional<Value> real(size_t pos, std::uint8_t info) {
    if (info == 2 && fits(pos, 4))
      return Value(static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>(bigEndian(pos, 4)))));
    if (info == 3 && fits(pos, 8)) return Value(std::bit_cast<double>(bigEndian(pos, 8)));
    return reject("bad real");
  }

  // Data (0x4), ASCII (0x5) or UTF-16 (0x6) strings: a length in units of
  // unitSize bytes, then the bytes.
  std::optional<Value> bytesObject(size_t pos, std::uint8_t info, size_t unitSize) {
    const std::uint8_t type = byteAt(pos - 1) >> 4;
    std::uint64_t n = 0;
    if (!length(pos, info, n)) return std::nullopt;
    if (n > (objectsEnd_ - pos) / unitSize) return reject("truncated data or string");
    // UTF-16 is held twice while it is converted, at up to 3 bytes a unit.
    if (!charge(unitSize == 1 ? n : 5 * n)) return std::nullopt;
    const std::string_view raw = bytes_.substr(pos, n * unitSize);
    if (type == 0x4) return Value(Value::Data(raw.begin(), raw.end()));
    if (type == 0x5) return Value(std::string(raw));
    std::u16string units(n, u'\0');
    for (size_t i = 0; i < n; ++i) units[i] = static_cast<char16_t>(bigEndian(pos + 2 * i, 2));
    std::optional<std::string> text = str::utf16ToUtf8(units);
    if (!text) return reject("bad UTF-16 string");
    return Value(std::move(*text));
  }

  // n references of refSize_ bytes each start at pos.
  bool references(size_t& pos, std::uint8_t info, std::uint64_t groups, std::uint64_t& n) {
    if (!length(pos, info, n)) return false;
    if (n > (objectsEnd_ - pos) / refSize_ / groups) return fail("truncated references");
    return true;
  }

  std::optional<Value> array(size_t pos, std::uint8_t info, int depth) {
    std::uint64_t n = 0;
    if (!references(pos, info, 1, n)) return std::nullopt;
    if (!charge(n * kValueCost)) return std::nullopt;  // the slots, taken at once
    Value::Array items;
    items.reserve(n);
    for (std::uint64_t i = 0; i < n; ++i) {
      std::optional<Value> item = object(bigEndian(pos + i * refSize_, refSize_), depth + 1);
      if (!item) return std::nullopt;
      items.push_back(std::move(*item));
    }
    return std::optional<Value>(std::in_place, std::move(items));
  }

  // n key references, then n value references.
  std::optional<Value> dictionary(size_t pos, std::uint8_t info, int depth) {
    std::uint64_t n = 0;
    if (!references(pos, info, 2, n)) return std::nullopt;
    Value::Dictionary entries;
    for (std::uint64_t i = 0; i < n; ++i) {
      std::optional<Value> key = object(bigEndian(pos + i * refSize_, refSize_), depth + 1);
      if (!key) return std::nullopt;
      const std::string* name = key->asString();
      if (!name) return reject("dictionary key is not a string");
      if (!charge(kEntryCost + name->size())) return std::nullopt;
      std::optional<Value> item = object(bigEndian(pos + (n + i) * refSize_, refSize_), depth + 1);
      if (!item) return std::nullopt;
      entries.insert_or_assign(*name, std::move(*item));
    }
    return std::optional<Value>(std::in_place, std::move(entries));
  }

  std::string_view bytes_;
  size_t offsetSize_ = 0;
  size_t refSize_ = 0;
  std::uint64_t numObjects_ = 0;
  std::uint64_t top_ = 0;
  std::uint64_t tableOffset_ = 0;
  size_t objectsEnd_ = 0;
  std::vector<bool> active_;  // objects being read, to catch cycles
  std::uint64_t budget_;      // bytes the values may still take
  const char* why_ = "";
};

}  // namespace

std::optional<Value> BinaryPropertyList::parse(std::string_view bytes, std::string* error) {
  if (!bytes.starts_with("bplist00")) {
    if (error) *error = "not a binary property list";
    return std::nullopt;
  }
  return Reader(bytes).run(error);
}

}  // namespace base
