/*
 * Parses an HTTP Range header against a file size into byte ranges. Anything it will not serve
 * exactly falls back to whole: a missing bytes unit, a malformed item, too many ranges or
 * overlapping ones. When every range lies past the end, the outcome is Unsatisfiable.
 */
#include "platform/net/ByteRanges.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "platform/base/StringUtil.h"

namespace net {
namespace {

// Accepts only trimmed unsigned decimal digits that fill the whole text; a sign, trailing garbage
// or overflow gives nullopt.
std::optional<uint64_t> number(std::string_view text) {
  text = base::str::trim(text);
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

ByteRanges ByteRanges::parse(std::string_view header, uint64_t fileSize) {
  ByteRanges whole;
  header = base::str::trim(header);
  const size_t eq = header.find('=');
  if (eq == std::string_view::npos || !base::str::equalsIgnoringCase(base::str::trim(header.substr(0, eq)), "bytes"))
    return whole;
  ByteRanges result;
  bool anyItem = false;
  std::string_view rest = header.substr(eq + 1);
  while (true) {
    const size_t comma = rest.find(',');
    const std::string_view item = base::str::trim(rest.substr(0, comma));
    if (!item.empty()) {
      anyItem = true;
      const size_t dash = item.find('-');
      if (dash == std::string_view::npos) return whole;
      const std::string_view a = base::str::trim(item.substr(0, dash));
      const std::string_view b = base::str::trim(item.substr(dash + 1));
      if (a.empty()) {  // suffix: the last n bytes
        const auto n = number(b);
        if (!n) return whole;
        // With fileSize 1000, -200 gives 800-999 and -5000 is clamped to 0-999; -0 or an empty
        // file adds nothing.
        if (*n > 0 && fileSize > 0) result.ranges.push_back({fileSize - std::min(*n, fileSize), fileSize - 1});
      } else {
        const auto first = number(a);
        // An open end runs to the last byte: 500- on 1000 bytes gives 500-999. A start at or past
        // the end is dropped.
        const auto last = b.empty() ? std::optional<uint64_t>(UINT64_MAX) : number(b);
        if (!first || !last || *last < *first) return whole;
        if (*first < fileSize) result.ranges.push_back({*first, std::min(*last, fileSize - 1)});
      }
    }
    if (comma == std::string_view::npos) break;
    rest = rest.substr(comma + 1);
  }
  if (!anyItem) return whole;
  if (result.ranges.empty()) {
    result.outcome = Outcome::Unsatisfiable;
    return result;
  }
  if (result.ranges.size() > kMaxRanges) return whole;
  std::vector<Range> sorted = result.ranges;
  std::sort(sorted.begin(), sorted.end(), [](const Range& x, const Range& y) { return x.first < y.first; });
  // After sorting by start, a range that begins at or before the previous range's end overlaps it:
  // 0-99 with 50-149 fails, while 0-99 with 100-199 passes.
  for (size_t i = 1; i < sorted.size(); ++i) {
    if (sorted[i].first <= sorted[i - 1].last) return whole;
  }
  result.outcome = Outcome::Ranges;
  return result;
}

}  // namespace net
