/*
 * Builds Basic authorization header lines by base64-encoding "user:password" with libsodium's
 * original, padded variant.
 */
#include "platform/net/HttpAuthorization.h"

#include <sodium.h>

namespace net {

std::string base64Encode(std::string_view bytes) {
  // The encoded length counts the terminating NUL that sodium_bin2base64 writes; for 3 bytes it is
  // 4 characters plus NUL, 5.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();  // the terminating NUL
  return out;
}

std::string basicAuthorizationHeader(const std::string& user, const std::string& password) {
  return "Authorization: Basic " + base64Encode(user + ":" + password) + "\r\n";
}

}  // namespace net
