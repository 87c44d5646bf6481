#pragma once

#include <string>
#include <string_view>

namespace base::url {

// The text with the user name and password taken out of every address in
// it ("http://user:pass@host/a" -> "http://host/a"), so a name that is,
// or holds, a stream address can be shown, logged or sent elsewhere.
// Text without an address comes back unchanged.
std::string withoutCredentials(std::string_view text);

// Whether the text is an address with a scheme ("scheme://...").
bool hasScheme(std::string_view text);

}  // namespace base::url
