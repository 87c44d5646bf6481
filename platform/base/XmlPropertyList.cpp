/*
 * Turns the bytes of an XML property list into a Value. The whole input first goes through
 * carryForeignBytes, so libxml2 only meets characters it accepts. It is then parsed to a document
 * tree in one go, and Reader walks that tree with its own stack of open containers: it builds
 * scalars from element text and attaches each finished value to the container on top. Only the
 * first error is kept, in why_, and later steps check it, so the caller sees that one reason.
 * Strings and keys get their original bytes back through restoreForeignBytes as they are read.
 */
#include "platform/base/XmlPropertyList.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <sodium.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace base {
namespace {

// Only the four white-space characters XML itself defines; any other space counts as content.
bool isXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isXmlSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isXmlSpace(text.back())) text.remove_suffix(1);
  return text;
}

// from_chars takes neither a sign nor a 0x prefix for unsigned values, so both are stripped by
// hand before the digits are read into an unsigned magnitude. The whole trimmed text must be used
// up: "12 3" and a bare "0x" both fail. Example: "-0x10" gives negative, base 16, magnitude 16,
// result -16.
std::optional<std::int64_t> integerFrom(std::string_view text) {
  text = trimmed(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  std::uint64_t magnitude = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (!negative) return static_cast<std::int64_t>(magnitude);  // above INT64_MAX wraps, as written
  // A negative magnitude may reach 2^63, so INT64_MIN is accepted; 0 - magnitude wraps in unsigned
  // arithmetic to the two's-complement pattern, and the cast yields the negative value.
  if (magnitude > std::uint64_t{1} << 63) return std::nullopt;
  return static_cast<std::int64_t>(0 - magnitude);
}

// Floating-point from_chars takes a leading minus but not a plus, so a plus is dropped first; the
// whole trimmed text must be the number.
std::optional<double> realFrom(std::string_view text) {
  text = trimmed(text);
  if (text.starts_with('+')) text.remove_prefix(1);
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Days from 1970-01-01 to the given day of the proleptic Gregorian calendar.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so January and February belong to the previous year and a leap
  // day falls at a year's end. An era is 400 years of 146097 days. Example: 1970-01-01 gives y
  // 1969, era 4, yoe 369, doy 306 and doe 135080, and 4 × 146097 + 135080 − 719468 = 0.
  y -= m <= 2;
  // Integer division truncates toward zero, so negative years are shifted by 399 to round down to
  // their era.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // Days before the month in the March-based year, with March as index 0: January is index 10, and
  // (1530 + 2) / 5 = 306.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// YYYY-MM-DDTHH:MM:SS[.fraction]Z
std::optional<Date> dateFrom(std::string_view text) {
  text = trimmed(text);
  // Reads a fixed-width unsigned field and checks its range; the whole width must be digits, so a
  // short field, a sign or a stray character fails.
  auto number = [&](size_t pos, size_t width, unsigned low, unsigned high) -> std::optional<unsigned> {
    unsigned value = 0;
    if (pos + width > text.size()) return std::nullopt;
    auto [end, ec] = std::from_chars(text.data() + pos, text.data() + pos + width, value);
    if (ec != std::errc() || end != text.data() + pos + width || value < low || value > high) return std::nullopt;
    return value;
  };
  auto at = [&](size_t pos, char c) { return pos < text.size() && text[pos] == c; };
  const auto year = number(0, 4, 0, 9999), month = number(5, 2, 1, 12), day = number(8, 2, 1, 31),
             hour = number(11, 2, 0, 23), minute = number(14, 2, 0, 59), second = number(17, 2, 0, 60);
  if (!year || !month || !day || !hour || !minute || !second || !at(4, '-') || !at(7, '-') || !at(10, 'T') ||
      !at(13, ':') || !at(16, ':') || !text.ends_with('Z'))
    return std::nullopt;
  double fraction = 0;
  // Passing every check above means the text has at least 20 characters (19 for the fields plus
  // the Z), so size() - 20 cannot wrap. rest is what lies between the seconds and the Z, for
  // example ".25".
  const std::string_view rest = text.substr(19, text.size() - 20);
  if (!rest.empty()) {
    if (rest.front() != '.' || rest.size() == 1) return std::nullopt;
    // A leading 0 makes the fraction a number for realFrom, so ".25" becomes 0.25; a lone "." was
    // refused just above.
    auto value = realFrom(std::string("0").append(rest));
    if (!value) return std::nullopt;
    fraction = *value;
  }
  const std::int64_t days = daysFromCivil(*year, *month, *day);
  // Example: 2001-01-01T00:00:00Z is 11323 days after 1970, which gives 978307200 seconds.
  const double unix = static_cast<double>(days) * 86400.0 + *hour * 3600.0 + *minute * 60.0 + *second + fraction;
  return Date::fromUnixSeconds(unix);
}

// Standard base64; whitespace anywhere is ignored, padding is optional
// (writers wrap <data> in lines, some leave the padding out). After the
// first '=' only padding and whitespace may follow.
std::optional<Value::Data> base64From(std::string_view text) {
  // padding is the offset of the first '=', or the size when there is none. An '=' followed by
  // anything but '=' or white space is refused.
  const size_t padding = std::min(text.find('='), text.size());
  for (char c : text.substr(padding))
    if (c != '=' && !isXmlSpace(c)) return std::nullopt;
  const std::string_view digits = text.substr(0, padding);
  // Three bytes for every four characters, plus three for a final partial group; white space among
  // the digits only makes this larger. Example: 6 characters get 6 bytes and decode to at most 4.
  Value::Data out(digits.size() / 4 * 3 + 3);
  size_t length = 0;
  // The padding has already been cut off, so the no-padding variant fits every input. The listed
  // white space is skipped, and length receives the count of bytes written.
  if (sodium_base642bin(out.data(), out.size(), digits.data(), digits.size(), " \t\r\n", &length, nullptr,
                        sodium_base64_VARIANT_ORIGINAL_NO_PADDING) != 0)
    return std::nullopt;
  out.resize(length);
  return out;
}

// Bytes XML cannot hold travel as code points of the last private use
// block (see carryForeignBytes in the header).
constexpr char32_t kCarrierBase = 0x10FF00;

// Encodes U+10FF00 + byte as four UTF-8 bytes. The lead is always 0xF4 and the second byte 0x8F;
// the third is 0xBC plus the byte's top two bits, and the fourth carries its low six bits.
// Example: byte 0x01 gives F4 8F BC 81, and 0xFF gives F4 8F BF BF.
void appendCarrier(std::string& out, std::uint8_t byte) {
  const char32_t cp = kCarrierBase + byte;
  out += static_cast<char>(0xF0 | (cp >> 18));
  out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out += static_cast<char>(0x80 | (cp & 0x3F));
}

// The length of the well-formed UTF-8 sequence at pos that XML allows,
// or 0.
size_t xmlCharLength(std::string_view bytes, size_t pos) {
  // Callers pass pos < bytes.size(); continuation bytes are read only after the length check
  // below.
  const auto at = [&](size_t i) { return static_cast<std::uint8_t>(bytes[pos + i]); };
  const std::uint8_t lead = at(0);
  size_t length = 0;
  char32_t cp = 0;
  // Among ASCII, only tab, LF, CR and 0x20–0x7F are XML characters; every other control byte gives
  // 0.
  if (lead < 0x80) return (lead >= 0x20 || lead == '\t' || lead == '\n' || lead == '\r') ? 1 : 0;
  // Leads 0x80–0xC1 fall to the else branch. A continuation byte cannot start a character, and
  // 0xC0 or 0xC1 could only start an overlong two-byte form, so only the three- and four-byte
  // forms need the overlong test below.
  if (lead >= 0xC2 && lead <= 0xDF)
    length = 2, cp = lead & 0x1F;
  else if (lead >= 0xE0 && lead <= 0xEF)
    length = 3, cp = lead & 0x0F;
  else if (lead >= 0xF0 && lead <= 0xF4)
    length = 4, cp = lead & 0x07;
  else
    return 0;
  // A sequence cut off by the end of the input gives 0, so its lead is carried as a lone byte.
  if (pos + length > bytes.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((at(i) & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (at(i) & 0x3F);
  }
  const bool overlong = (length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000);
  // A 0xF4 lead can still decode past U+10FFFF, as F4 90 80 80 gives U+110000, which is refused
  // here.
  const bool notXml = (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE || cp == 0xFFFF || cp > 0x10FFFF;
  if (overlong || notXml) return 0;
  return length;
}

// Matches the UTF-8 form of U+10FF00–U+10FFFF, the range appendCarrier produces. The length test
// comes first, so no byte past the end is read.
bool isCarrier(std::string_view bytes, size_t pos) {
  const auto at = [&](size_t i) { return static_cast<std::uint8_t>(bytes[pos + i]); };
  return pos + 4 <= bytes.size() && at(0) == 0xF4 && at(1) == 0x8F && at(2) >= 0xBC && at(2) <= 0xBF &&
         (at(3) & 0xC0) == 0x80;
}

}  // namespace

// A whole allowed character is copied. Anything else costs only its first byte, which becomes a
// carrier, and the walk resumes at the next byte, so a broken sequence is carried byte by byte.
// When writing, CR and each byte of an existing U+10FFxx are carried too. When reading, existing
// carriers stay as they are, so restoreForeignBytes turns them into bytes. Example: "a" followed
// by byte 0x01 becomes "a" F4 8F BC 81. No input byte grows to more than four.
std::string XmlPropertyList::carryForeignBytes(std::string_view bytes, bool forWriting) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t pos = 0; pos < bytes.size();) {
    const size_t length = xmlCharLength(bytes, pos);
    if (length && !(forWriting && (bytes[pos] == '\r' || isCarrier(bytes, pos)))) {
      out.append(bytes.substr(pos, length));
      pos += length;
    } else {
      appendCarrier(out, static_cast<std::uint8_t>(bytes[pos++]));
    }
  }
  return out;
}

std::string XmlPropertyList::restoreForeignBytes(std::string text) {
  // Every carrier starts with 0xF4, so without that byte the text comes back unchanged.
  if (text.find('\xF4') == std::string::npos) return text;
  std::string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    // A carrier gives back the byte made of the third byte's low two bits and the fourth's low
    // six: F4 8F BC 81 yields 0x01. Other characters, other F4 ones included, are copied byte by
    // byte.
    if (isCarrier(text, pos)) {
      const auto at = [&](size_t i) { return static_cast<std::uint8_t>(text[pos + i]); };
      out += static_cast<char>(((at(2) & 0x03) << 6) | (at(3) & 0x3F));
      pos += 4;
    } else {
      out += text[pos++];
    }
  }
  return out;
}

namespace {

class Reader {
 public:
  std::optional<Value> run(std::string_view raw, std::string* error) {
    // Carried first, so the parser never meets a byte it would reject as bad UTF-8 or as a
    // character XML forbids.
    const std::string bytes = XmlPropertyList::carryForeignBytes(raw, false);
    static std::once_flag initialised;
    // libxml2's global setup runs once per process, thread-safely through call_once, before the
    // first parser context is made.
    std::call_once(initialised, [] { xmlInitParser(); });
    std::optional<Value> root;
    if (ContextPtr context{xmlNewParserCtxt()}) {
      // The whole-document parser: the streaming reader rescans a long start
      // tag for every chunk it is given, which is quadratic. No network, no
      // external files, no entity substitution: a settings file is read on
      // its own and may not pull anything else in. The parser refuses
      // elements nested deeper than 256 by itself.
      DocumentPtr document{xmlCtxtReadMemory(context.get(), bytes.data(), static_cast<int>(bytes.size()), nullptr,
                                             "UTF-8", XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING)};
      // The int cast above stays in range because parse refuses inputs over INT_MAX / 4, and
      // carrying at most quadruples them. Each branch leaves a reason in why_ when it fails.
      if (document)
        root = fromDocument(document.get());
      else
        failFromParser(xmlCtxtGetLastError(context.get()));
    } else {
      fail("cannot start the XML parser");
    }
    // On success error is left untouched.
    if (!root && error) *error = std::string("damaged XML property list: ") + why_;
    return root;
  }

 private:
  // Deleters let unique_ptr free the context and the document on every path; the document lives in
  // an inner scope, so it is freed before the context.
  struct ContextDeleter {
    void operator()(xmlParserCtxt* context) const { xmlFreeParserCtxt(context); }
  };
  using ContextPtr = std::unique_ptr<xmlParserCtxt, ContextDeleter>;
  struct DocumentDeleter {
    void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
  };
  using DocumentPtr = std::unique_ptr<xmlDoc, DocumentDeleter>;

  // One container being filled: next moves along its child list, and key holds a dictionary's key
  // until its value is attached.
  struct Open {
    Value container;
    std::optional<std::string> key;  // a dictionary's key waiting for its value
    xmlNode* next;                   // the next child to read
  };

  // Keeps only the first reason, since later failures often follow from it. Returning nullopt lets
  // it end any function that returns an optional.
  std::nullopt_t fail(std::string why) {
    if (why_.empty()) why_ = std::move(why);
    return std::nullopt;
  }
  bool refuse(std::string why) {
    fail(std::move(why));
    return false;
  }

  // A libxml2 message mentioning depth is reported under the same reason start gives at kMaxDepth,
  // so both nesting limits read alike.
  void failFromParser(const xmlError* error) {
    const std::string message = error && error->message ? std::string(trimmed(error->message)) : "";
    if (message.find("depth") != std::string::npos)
      fail("nested too deeply");
    else
      fail(message.empty() ? "not well-formed XML" : message);
  }

  // libxml2 keeps names and text as unsigned UTF-8 bytes; a missing one reads as empty.
  static std::string_view name(const xmlNode* node) {
    return node->name ? reinterpret_cast<const char*>(node->name) : "";
  }
  static std::string_view content(const xmlNode* node) {
    return node->content ? reinterpret_cast<const char*>(node->content) : "";
  }

  // The next element from node on; text between elements may only be
  // white space. nullptr at the end (or on an error, recorded).
  xmlNode* nextElement(xmlNode* node) {
    // nullptr means both "no more elements" and "error", so callers tell them apart by whether
    // why_ is set.
    for (; node; node = node->next) {
      switch (node->type) {
        case XML_ELEMENT_NODE:
          return node;
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
          if (!trimmed(content(node)).empty()) return fail("text outside a value"), nullptr;
          break;
        case XML_COMMENT_NODE:
        case XML_PI_NODE:
        case XML_DTD_NODE:
          break;
        // Any other node type between elements, such as an entity reference, is refused.
        default:
          return fail("unexpected XML node"), nullptr;
      }
    }
    return nullptr;
  }

  std::optional<Value> fromDocument(xmlDoc* document) {
    // The top-level nodes include a prolog's comments, processing instructions and DOCTYPE, which
    // nextElement steps over.
    xmlNode* element = nextElement(document->children);
    if (!element) return fail(why_.empty() ? "no value" : why_);
    if (nextElement(element->next)) return fail("more than one element at the top");
    // A <plist> wrapper is unwrapped to its one value; any other element is taken as a bare value.
    if (name(element) == "plist") {
      xmlNode* inner = nextElement(element->children);
      if (!inner) return fail(why_.empty() ? "empty <plist>" : why_);
      if (nextElement(inner->next)) return fail("more than one value in <plist>");
      element = inner;
    }
    // Stray text after the value makes the sibling checks above see nullptr, which reads as "no
    // second element"; why_ catches that case here.
    if (!why_.empty()) return std::nullopt;
    return valueOf(element);
  }

  // Walks the tree under element with a stack of its own, so that nothing
  // here recurses once per level.
  std::optional<Value> valueOf(xmlNode* element) {
    // Each pass handles one element: start pushes a container or attaches a scalar. The inner loop
    // then finds the next child of the innermost open container, and closes each container whose
    // children are used up. Example: <dict><key>a</key><integer>1</integer></dict> pushes the
    // dict, sets key a, inserts a → 1, then closes the dict into root_.
    for (xmlNode* node = element; node;) {
      if (!start(node)) return std::nullopt;
      node = nullptr;
      while (!stack_.empty() && !node) {
        // start may push and so reallocate stack_. That is why top.next is moved on before the
        // child is started, and top is not used afterwards.
        Open& top = stack_.back();
        node = nextElement(top.next);
        // The nullptr may be an error rather than the end of the children.
        if (!why_.empty()) return std::nullopt;
        if (node) {
          top.next = node->next;
        } else if (!close()) {
          return std::nullopt;
        }
      }
    }
    if (!root_) return fail("no value");
    return std::move(root_);
  }

  bool start(xmlNode* node) {
    const std::string_view tag = name(node);
    if (tag == "array" || tag == "dict") {
      // A new container is refused once kMaxDepth are open, so at most 200 containers nest.
      if (stack_.size() >= static_cast<size_t>(XmlPropertyList::kMaxDepth)) return refuse("nested too deeply");
      // The container starts empty and its children are walked later from node->children, so
      // nesting never recurses.
      stack_.push_back(
          Open{tag == "array" ? Value(Value::Array{}) : Value(Value::Dictionary{}), std::nullopt, node->children});
      return true;
    }
    std::optional<std::string> content = text(node);
    if (!content) return false;
    // A key needs an open dictionary with no key pending: a second key in a row, or a key inside
    // an array or at the top, is refused.
    if (tag == "key") {
      if (stack_.empty() || !stack_.back().container.isDictionary() || stack_.back().key)
        return refuse("<key> outside a dictionary's key position");
      stack_.back().key = XmlPropertyList::restoreForeignBytes(std::move(*content));
      return true;
    }
    // A failed scalar has already recorded its reason, so attach is not tried.
    std::optional<Value> scalar = scalarValue(std::string(tag), std::move(*content));
    return scalar && attach(std::move(*scalar));
  }

  // Only called with a non-empty stack. A dictionary that ends right after a key is refused;
  // otherwise the finished container goes to its parent or becomes the root.
  bool close() {
    Open open = std::move(stack_.back());
    stack_.pop_back();
    if (open.key) return refuse("dictionary key without a value");
    return attach(std::move(open.container));
  }

  // Only strings are restored. Integers, reals, dates and data are parsed from the carried text,
  // so a foreign byte in them makes them fail.
  std::optional<Value> scalarValue(const std::string& tag, std::string content) {
    if (tag == "string") return Value(XmlPropertyList::restoreForeignBytes(std::move(content)));
    if (tag == "true" || tag == "false") {
      // <true/> and <false/> may hold white space only.
      if (!trimmed(content).empty()) return fail("<" + tag + "> with content");
      return Value(tag == "true");
    }
    if (tag == "integer") {
      if (auto i = integerFrom(content)) return Value(*i);
      return fail("bad <integer>");
    }
    if (tag == "real") {
      if (auto d = realFrom(content)) return Value(*d);
      return fail("bad <real>");
    }
    if (tag == "date") {
      if (auto date = dateFrom(content)) return Value(*date);
      return fail("bad <date>");
    }
    if (tag == "data") {
      if (auto data = base64From(content)) return Value(std::move(*data));
      return fail("bad <data>");
    }
    return fail("unknown element <" + tag + ">");
  }

  // The text of a value's element: its text and CDATA, comments skipped.
  std::optional<std::string> text(const xmlNode* element) {
    // Text and CDATA pieces are joined in order, so a string broken by a comment reads as one.
    std::string out;
    for (const xmlNode* node = element->children; node; node = node->next) {
      switch (node->type) {
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
          out += content(node);
          break;
        case XML_COMMENT_NODE:
        case XML_PI_NODE:
          break;
        // Without entity substitution, a reference to an entity a DOCTYPE defines stays a node and
        // is refused here; XML's predefined entities already arrive as text.
        case XML_ENTITY_REF_NODE:
          return fail("an entity that is not one of XML's own");
        default:
          return fail("markup inside a value");
      }
    }
    return out;
  }

  // With nothing open, the value is the document's one value, and a second one is refused.
  // Otherwise an array appends the value, and a dictionary needs the pending key; a repeated key
  // replaces its earlier value, since insert_or_assign overwrites it.
  bool attach(Value value) {
    if (stack_.empty()) {
      if (root_) return refuse("more than one value at the top");
      root_ = std::move(value);
      return true;
    }
    Open& top = stack_.back();
    if (Value::Array* array = top.container.asArray()) {
      array->push_back(std::move(value));
      return true;
    }
    if (!top.key) return refuse("dictionary value without a key");
    top.container.asDictionary()->insert_or_assign(std::move(*top.key), std::move(value));
    // Clearing the key puts the dictionary back in key position for the next <key>.
    top.key.reset();
    return true;
  }

  std::vector<Open> stack_;  // the open containers, outermost first
  std::optional<Value> root_;
  // The first failure's reason; empty while all is well.
  std::string why_;
};

}  // namespace

std::optional<Value> XmlPropertyList::parse(std::string_view bytes, std::string* error) {
  // xmlCtxtReadMemory takes the length as an int, so at most 536870911 input bytes are allowed;
  // four times that still stays below INT_MAX.
  if (bytes.size() > static_cast<size_t>(INT_MAX) / 4) {  // each byte may grow to four
    if (error) *error = "XML property list too large";
    return std::nullopt;
  }
  // A fresh Reader for each call, since its stack, root and reason belong to a single parse.
  return Reader().run(bytes, error);
}

}  // namespace base
