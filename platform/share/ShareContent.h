#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace share {

// What is shared: a text (with the text to use when a service has none),
// a title, a link, a description and an optional picture as PNG bytes.
struct ShareContent {
  std::string content;
  std::string defaultContent;
  std::string title;
  std::string url;
  std::string description;
  std::vector<uint8_t> imagePng;  // empty: text only
  int mediaType = 0;
};

// How a share ended; Success only when the service accepted the content.
enum class ResponseState { Begin = 0, Success = 1, Fail = 2, Cancel = 3 };

struct ShareError {
  int code = 0;  // the HTTP status, a negative code for a local refusal
  std::string description;
};

}  // namespace share
