#pragma once

#include <cstdint>
#include <string>

// One subtitle cue.
struct StItem {
  int64_t startStamp = 0;  // ms
  int64_t endStamp = 0;    // ms
  // UTF-8; every line of it ends with "\r\n".
  std::string subTitle;
};
