/*
 * Finds one query value by building a map of every "name=value" item after the first "?" and
 * before any "#", then looking the key up. For "a?x=1&y&x=2#f" and key "x", the item "y" is
 * skipped and the answer is "2".
 */
#include "network/QueryString.h"

#include <map>

std::optional<std::string> queryForKey(std::string_view url, std::string_view key) {
  const auto mark = url.find('?');
  if (mark == std::string_view::npos) return std::nullopt;
  std::string_view query = url.substr(mark + 1);
  query = query.substr(0, query.find('#'));
  std::map<std::string, std::string, std::less<>> items;
  while (!query.empty()) {
    const auto amp = query.find('&');
    const std::string_view item = query.substr(0, amp);
    // An item such as "x=" stores an empty value, which is answered rather than nullopt.
    if (const auto eq = item.find('='); eq != std::string_view::npos)
      items[std::string(item.substr(0, eq))] = std::string(item.substr(eq + 1));
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  auto it = items.find(key);
  if (it == items.end()) return std::nullopt;
  return it->second;
}
