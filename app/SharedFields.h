#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One text encoding a subtitle file may be read in.
struct TextEncoding {
  // The name users see and item records store ("Janpanese(Windows,DOS)").
  std::string name;
  // The encoding's number in the list (kept for records that compare it).
  uint32_t number = 0;
  // How the bytes are decoded: an ICU converter name, or the name of a table
  // in resources/encodings (macTable) for the classic Mac encodings ICU lacks.
  // Empty for "Auto", which is detected from the bytes.
  std::string converter;
  bool macTable = false;
};

// Lists shared by several screens: the text encodings the file details
// screen offers and the subtitle reader understands.
class SharedFields {
 public:
  SharedFields() = delete;

  // Every encoding, in the order the list is shown; built on first use and
  // kept for the process's life. Thread-safe.
  static const std::vector<TextEncoding>& encodingDic();
  // The entry of that exact name, or null.
  static const TextEncoding* encodingNamed(std::string_view name);
};
