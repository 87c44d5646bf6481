#pragma once

#include <string>
#include <string_view>

namespace net {

// Standard base64 (RFC 4648, with padding).
std::string base64Encode(std::string_view bytes);

// The header line that gives a user name and password by the Basic scheme,
// "Authorization: Basic ...\r\n", for clients that take extra request
// headers (the media engine). It carries the password: hand it on, never
// log it or put it into an address.
std::string basicAuthorizationHeader(const std::string& user, const std::string& password);

}  // namespace net
