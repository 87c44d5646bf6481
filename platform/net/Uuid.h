#pragma once

#include <string>

namespace net {

// A fresh random (version 4) UUID in upper-case text, for temporary file
// names and multipart boundaries.
std::string uuidString();

}  // namespace net
