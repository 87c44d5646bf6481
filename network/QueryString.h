#pragma once

#include <optional>
#include <string>
#include <string_view>

// One query parameter of an address: items "name=value" split on "&", a
// later item replacing an earlier one, items without "=" skipped. The value
// is answered as sent (no percent-decoding); nullopt when absent.
std::optional<std::string> queryForKey(std::string_view url, std::string_view key);
