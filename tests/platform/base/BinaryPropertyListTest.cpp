/*
 * Tests BinaryPropertyList::parse on binary property lists assembled by hand with Builder, a
 * 2-byte reference, 4-byte offset writer of the bplist00 layout. Builder stores objects in order,
 * and their indices serve as references. build() lays out the header, the objects, the offset
 * table and the 32-byte trailer, whose fixed positions let the damage cases overwrite single
 * fields. The tests cover each object kind, keys holding a NUL byte, structural damage that must
 * be refused with a reason, and nesting or copy bombs refused by limits.
 */
#include "platform/base/BinaryPropertyList.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>
#include "tests/platform/base/ValuePrinter.h"

using base::BinaryPropertyList;
using base::Value;

namespace {

// Writes the low `width` bytes of value, most significant first; higher bytes are dropped, so
// bigEndian(0x0102, 2) is "\x01\x02".
std::string bigEndian(std::uint64_t value, size_t width) {
  std::string out(width, '\0');
  for (size_t i = 0; i < width; ++i) out[width - 1 - i] = static_cast<char>(value >> (8 * i));
  return out;
}

// Assembles a binary list object by object, so the tests do not depend on
// any writer. References are 2 bytes, offsets 4.
class Builder {
 public:
  // Two-byte references allow up to 65,535 objects, enough for the 15,000-reference array below.
  static constexpr size_t kRefSize = 2;

  // The returned index is the object's reference and its position in the offset table.
  size_t add(std::string bytes) {
    objects_.push_back(std::move(bytes));
    return objects_.size() - 1;
  }

  // A marker with its length, extended past 14 the way the format does.
  static std::string marker(std::uint8_t type, size_t length) {
    // Lengths up to 14 fit in the low nibble. Longer ones set the nibble to 0xF and follow with a
    // 2-byte integer object, so an ASCII string of 20 gives 0x5F 0x11 0x00 0x14.
    if (length < 15) return std::string(1, static_cast<char>(type << 4 | length));
    return std::string(1, static_cast<char>(type << 4 | 0xF)) + "\x11" + bigEndian(length, 2);
  }
  static std::string ascii(const std::string& s) { return marker(0x5, s.size()) + s; }
  // The length counts UTF-16 units, not characters: U+00E9 is one unit and U+1F600 two, so the
  // test string has length 3.
  static std::string utf16(const std::u16string& s) {
    std::string out = marker(0x6, s.size());
    for (char16_t unit : s) out += bigEndian(unit, 2);
    return out;
  }
  static std::string refs(const std::vector<size_t>& list) {
    std::string out;
    for (size_t r : list) out += bigEndian(r, kRefSize);
    return out;
  }
  static std::string array(const std::vector<size_t>& items) { return marker(0xA, items.size()) + refs(items); }
  static std::string dict(const std::vector<size_t>& keys, const std::vector<size_t>& values) {
    // All key references come first, then all value references, in matching order.
    return marker(0xD, keys.size()) + refs(keys) + refs(values);
  }

  std::string build(size_t top) const {
    std::string out = "bplist00";
    std::vector<std::uint64_t> offsets;
    for (const auto& object : objects_) {
      offsets.push_back(out.size());
      out += object;
    }
    const std::uint64_t table = out.size();
    for (auto offset : offsets) out += bigEndian(offset, 4);
    // Trailer: six zero bytes, the offset width (4) and the reference width. Three 8-byte fields
    // follow: object count, top object and offset-table position. That makes 32 bytes, so the
    // reference width sits at size−25, the top object at size−16 and the table position at size−8.
    out += std::string(6, '\0') + '\x04' + static_cast<char>(kRefSize);
    out += bigEndian(objects_.size(), 8) + bigEndian(top, 8) + bigEndian(table, 8);
    return out;
  }

 private:
  std::vector<std::string> objects_;
};

std::optional<Value> parse(const std::string& bytes, std::string* error = nullptr) {
  return BinaryPropertyList::parse(bytes, error);
}

}  // namespace

// Integer markers 0x1n hold 2^n bytes and real markers 0x2n likewise; 0x33 is an 8-byte date, 0x09
// true, 0x08 false, 0x00 null and 0x80 a 1-byte UID. The UTF-16 text must come out as UTF-8.
TEST(BinaryPropertyList, ReadsEveryObjectKind) {
  Builder b;
  const std::string longText(20, 'x');  // length in an extra integer object
  std::vector<std::pair<std::string, std::string>> entries = {
      {"uint8", "\x10\xC8"},                                   // 200: small widths are unsigned
      {"int64", "\x13" + bigEndian(std::uint64_t(-2), 8)},     // 8 bytes are signed
      {"int128", "\x14" + bigEndian(0, 8) + bigEndian(7, 8)},  // low 8 bytes kept
      {"float", "\x22" + bigEndian(std::bit_cast<std::uint32_t>(1.5f), 4)},
      {"double", "\x23" + bigEndian(std::bit_cast<std::uint64_t>(-0.25), 8)},
      {"date", "\x33" + bigEndian(std::bit_cast<std::uint64_t>(86400.5), 8)},
      {"data", Builder::marker(0x4, 3) + std::string("\x00\xFF\x01", 3)},
      {"ascii", Builder::ascii(longText)},
      {"utf16", Builder::utf16(u"\u00e9\U0001F600")},
      {"true", "\x09"},
      {"uid", "\x80\x12"},
  };
  std::vector<size_t> keys, values;
  for (const auto& [key, object] : entries) {
    keys.push_back(b.add(Builder::ascii(key)));
    values.push_back(b.add(object));
  }
  // The false object is referenced twice in the array, so shared objects must parse to separate
  // values.
  const size_t no = b.add("\x08"), null = b.add(std::string(1, '\0'));
  keys.push_back(b.add(Builder::ascii("array")));
  values.push_back(b.add(Builder::array({no, null, no})));
  const size_t root = b.add(Builder::dict(keys, values));

  const Value expected(Value::Dictionary{
      {"uint8", 200},
      {"int64", -2},
      {"int128", 7},
      {"float", 1.5},
      {"double", -0.25},
      {"date", base::Date{86400.5}},
      {"data", Value::Data{0, 0xFF, 1}},
      {"ascii", longText},
      {"utf16", "\xC3\xA9\xF0\x9F\x98\x80"},
      {"true", true},
      {"uid", 0x12},
      {"array", Value::Array{false, Value(), false}},
  });
  std::string error;
  EXPECT_EQ(parse(b.build(root), &error), expected) << error;
}

TEST(BinaryPropertyList, KeepsKeysThatHoldANulByte) {
  // The plist library's own reader aborts the process on this one.
  Builder b;
  const size_t key = b.add(Builder::ascii(std::string("a\0b", 3)));
  const size_t value = b.add("\x10\x01");
  const size_t root = b.add(Builder::dict({key}, {value}));
  EXPECT_EQ(parse(b.build(root)), Value(Value::Dictionary{{std::string("a\0b", 3), 1}}));
}

// Each case must give nullopt together with a non-empty error.
TEST(BinaryPropertyList, RejectsStructuralDamageWithAReason) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  std::vector<Case> cases;
  auto single = [](const std::string& object) {
    Builder b;
    return b.build(b.add(object));
  };
  {
    Builder b;  // an array that contains itself
    cases.push_back({"cycle", b.build(b.add(Builder::array({0})))});
  }
  {
    Builder b;
    const size_t key = b.add("\x10\x01"), value = b.add("\x09");
    cases.push_back({"key not a string", b.build(b.add(Builder::dict({key}, {value})))});
  }
  // Reference 5 points past a list that holds a single object.
  cases.push_back({"reference past the objects", single(Builder::array({5}))});
  // The marker claims 14 bytes but only 3 follow.
  cases.push_back({"string longer than the file", single(Builder::marker(0x5, 14) + "abc")});
  cases.push_back({"unknown marker", single("\x70")});
  cases.push_back({"fill byte as an object", single("\x0F")});
  cases.push_back({"real of 2 bytes", single(std::string("\x21\x00\x00", 3))});
  cases.push_back({"date of 4 bytes", single(std::string("\x32\x00\x00\x00\x00", 5))});
  cases.push_back({"unpaired surrogate", single(Builder::utf16(u"a\xD800"))});
  // The extended length is introduced by 0x23, a real marker, instead of an integer.
  cases.push_back({"length that is not an integer", single("\x5F\x23" + std::string(20, 'a'))});
  {
    std::string bytes = single("\x09");
    bytes[bytes.size() - 25] = 0;  // reference width 0
    cases.push_back({"zero reference width", bytes});
  }
  {
    std::string bytes = single("\x09");
    bytes.replace(bytes.size() - 16, 8, bigEndian(1, 8));  // root 1 of 1 objects
    cases.push_back({"root out of range", bytes});
  }
  {
    std::string bytes = single("\x09");
    bytes.replace(bytes.size() - 8, 8, bigEndian(1u << 30, 8));
    cases.push_back({"offset table past the end", bytes});
  }
  {
    std::string bytes = single("\x09");
    // The last offset-table entry sits just before the trailer; pointing it to size−10 places the
    // single object inside the trailer.
    bytes.replace(bytes.size() - 32 - 4, 4, bigEndian(bytes.size() - 10, 4));
    cases.push_back({"object inside the trailer", bytes});
  }
  cases.push_back({"header only", "bplist00"});
  // Everything after the 8-byte magic is kept, so only the version bytes differ.
  cases.push_back({"other magic", "bplist01" + single("\x09").substr(8)});

  for (const auto& c : cases) {
    std::string error;
    EXPECT_EQ(parse(c.bytes, &error), std::nullopt) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
  }
}

TEST(BinaryPropertyList, RejectsNestingAndExpansionBombs) {
  Builder deep;  // 600 arrays, each holding the previous one
  size_t inner = deep.add(Builder::array({}));
  for (int i = 0; i < 600; ++i) inner = deep.add(Builder::array({inner}));
  std::string error;
  // The error must say the nesting is too deep, not merely fail.
  EXPECT_EQ(parse(deep.build(inner), &error), std::nullopt);
  EXPECT_NE(error.find("deep"), std::string::npos) << error;

  Builder bomb;  // 40 levels of [previous, previous]: 2^40 values from ~300 bytes
  size_t level = bomb.add("\x09");
  for (int i = 0; i < 40; ++i) level = bomb.add(Builder::array({level, level}));
  EXPECT_EQ(parse(bomb.build(level), &error), std::nullopt);
  EXPECT_NE(error.find("too many"), std::string::npos) << error;

  // 15000 references to one 30 KB string: 60 KB asking for 450 MB of copies.
  // Refused before they are made, whatever the count of values.
  const std::string longText(30000, 'x');
  Builder copies;
  const size_t text = copies.add(Builder::ascii(longText));
  const std::string manyCopies = copies.build(copies.add(Builder::array(std::vector<size_t>(15000, text))));
  EXPECT_EQ(parse(manyCopies, &error), std::nullopt);
  // 15,000 references × 30,000 bytes is 450,000,000 bytes of copied text from about 60 KB of
  // input.
  EXPECT_NE(error.find("too many or too large"), std::string::npos) << error;
  Builder fewCopies;  // the same string a few times is an ordinary list
  const size_t few = fewCopies.add(Builder::ascii(longText));
  EXPECT_EQ(parse(fewCopies.build(fewCopies.add(Builder::array({few, few, few})))),
            Value(Value::Array{longText, longText, longText}));

  // The repeats above are refused for their total size; three references to a short string stay
  // within the limits.
  Builder shared;  // sharing itself is fine: one string referenced three times
  const size_t s = shared.add(Builder::ascii("same"));
  EXPECT_EQ(parse(shared.build(shared.add(Builder::array({s, s, s})))), Value(Value::Array{"same", "same", "same"}));
}
