#include "player/SubtitleMarkup.h"

#include <glib.h>
#include <pango/pango.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <vector>

namespace {

// A styling element opened and not yet closed.
struct OpenTag {
  std::string name;
  std::string opening;
  std::string closing;
};

// A tag of the simple subtitle markup: its lower-case name, whether it
// closes, and what follows the name.
struct Tag {
  std::string name;
  bool closing = false;
  std::string_view attributes;
};

std::string lowerCase(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// `inner` is what stands between "<" and ">".
std::optional<Tag> parseTag(std::string_view inner) {
  static constexpr std::array<std::string_view, 5> kNames{"i", "b", "u", "s", "font"};
  Tag tag;
  if (!inner.empty() && inner.front() == '/') {
    tag.closing = true;
    inner.remove_prefix(1);
  }
  size_t n = 0;
  while (n < inner.size() && std::isalpha(static_cast<unsigned char>(inner[n]))) ++n;
  tag.name = lowerCase(inner.substr(0, n));
  if (std::find(kNames.begin(), kNames.end(), tag.name) == kNames.end()) return std::nullopt;
  tag.attributes = inner.substr(n);
  // "<image>" or "<b2>" are not tags of ours.
  if (!tag.attributes.empty() && !std::isspace(static_cast<unsigned char>(tag.attributes.front()))) return std::nullopt;
  return tag;
}

// The value of a font tag's color attribute when Pango knows the colour.
std::optional<std::string> colourOf(std::string_view attributes) {
  const std::string lower = lowerCase(attributes);
  const size_t at = lower.find("color");
  if (at == std::string::npos) return std::nullopt;
  size_t i = at + 5;
  auto skipBlanks = [&] {
    while (i < lower.size() && std::isspace(static_cast<unsigned char>(lower[i]))) ++i;
  };
  skipBlanks();
  if (i >= lower.size() || lower[i] != '=') return std::nullopt;
  ++i;
  skipBlanks();
  if (i < lower.size() && (lower[i] == '"' || lower[i] == '\'')) ++i;
  std::string value;
  for (; i < attributes.size() && (std::isalnum(static_cast<unsigned char>(attributes[i])) || attributes[i] == '#');
       ++i)
    value.push_back(attributes[i]);
  PangoColor colour;
  if (value.empty() || !pango_color_parse(&colour, value.c_str())) return std::nullopt;
  return value;
}

OpenTag openTagFor(const Tag& tag) {
  if (tag.name != "font") return {tag.name, "<" + tag.name + ">", "</" + tag.name + ">"};
  const std::optional<std::string> colour = colourOf(tag.attributes);
  return {tag.name, colour ? "<span foreground=\"" + *colour + "\">" : "<span>", "</span>"};
}

void appendEscaped(std::string& out, char c) {
  switch (c) {
    case '&':
      out += "&amp;";
      break;
    case '<':
      out += "&lt;";
      break;
    case '>':
      out += "&gt;";
      break;
    default:
      out.push_back(c);
  }
}

// Closes the innermost open element of the tag's name, and opens again the
// ones inside it; a closing tag with nothing of its name open is dropped.
void closeTag(std::string& out, std::vector<OpenTag>& open, const std::string& name) {
  const auto match = std::find_if(open.rbegin(), open.rend(), [&](const OpenTag& t) { return t.name == name; });
  if (match == open.rend()) return;
  const auto at = std::prev(match.base());
  for (auto t = open.rbegin(); t != match + 1; ++t) out += t->closing;
  for (auto t = at + 1; t != open.end(); ++t) out += t->opening;
  open.erase(at);
}

}  // namespace

std::string SubtitleMarkup::pangoMarkup(std::string_view text) {
  gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  const std::string source(valid);
  g_free(valid);

  std::string out;
  out.reserve(source.size() + 16);
  std::vector<OpenTag> open;
  for (size_t i = 0; i < source.size(); ++i) {
    if (source[i] == '<') {
      const size_t end = source.find('>', i + 1);
      const std::optional<Tag> tag =
          end == std::string::npos ? std::nullopt : parseTag(std::string_view(source).substr(i + 1, end - i - 1));
      if (tag) {
        if (tag->closing) {
          closeTag(out, open, tag->name);
        } else {
          open.push_back(openTagFor(*tag));
          out += open.back().opening;
        }
        i = end;
        continue;
      }
    }
    appendEscaped(out, source[i]);
  }
  for (auto t = open.rbegin(); t != open.rend(); ++t) out += t->closing;
  return out;
}
