/*
 * Converts a DIDL-Lite duration string into seconds. Text before the first colon is hours, text
 * between the colons is minutes, and text after the second colon is seconds with an optional
 * fraction. The fraction is either decimal digits or a ratio. Each piece must be a whole
 * non-negative decimal number, with minutes and seconds at most 59; any failure yields -1.
 */
#include "platform/upnp/MediaResource.h"

#include <charconv>

namespace upnp {

namespace {

bool readNumber(std::string_view text, int64_t& value) {
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && value >= 0;
}

}  // namespace

double MediaResource::secondsOf(const std::string& duration) {
  std::string_view text(duration);
  const auto first = text.find(':');
  const auto second = first == std::string_view::npos ? first : text.find(':', first + 1);
  if (second == std::string_view::npos) return -1;
  int64_t hours = 0, minutes = 0, seconds = 0;
  std::string_view rest = text.substr(second + 1);
  std::string_view fraction;
  if (const auto dot = rest.find('.'); dot != std::string_view::npos) {
    fraction = rest.substr(dot + 1);
    rest = rest.substr(0, dot);
  }
  if (!readNumber(text.substr(0, first), hours) || !readNumber(text.substr(first + 1, second - first - 1), minutes) ||
      !readNumber(rest, seconds) || minutes > 59 || seconds > 59)
    return -1;
  double total = static_cast<double>(hours * 3600 + minutes * 60 + seconds);
  if (fraction.empty()) return total;
  if (const auto slash = fraction.find('/'); slash != std::string_view::npos) {
    int64_t num = 0, den = 0;
    // The ratio must be below one: "1:00:00.3/2" gives -1.
    if (!readNumber(fraction.substr(0, slash), num) || !readNumber(fraction.substr(slash + 1), den) || den == 0 ||
        num >= den)
      return -1;
    return total + static_cast<double>(num) / static_cast<double>(den);
  }
  int64_t digits = 0;
  // Up to nine digits: "0:01:02.500" gives digits 500 and scale 1000, so 62.5.
  if (fraction.size() > 9 || !readNumber(fraction, digits)) return -1;
  double scale = 1;
  for (size_t i = 0; i < fraction.size(); ++i) scale *= 10;
  return total + static_cast<double>(digits) / scale;
}

}  // namespace upnp
