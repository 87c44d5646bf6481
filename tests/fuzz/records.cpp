// The records file ("record" in the library root) as the library reads it
// at start-up: whatever is there is either read, or moved aside whole; what
// was read is written and read back the same.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/DataHelper.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string path = fuzz::documents() + "/record";
  fuzz::clearDocuments();
  fuzz::writeFile(path, bytes);

  std::vector<std::string> records{"before"};
  DataHelper::fetchMediaInfo(records);
  if (bytes.empty()) {
    fuzz::require(records.size() == 1, "an empty file reads as no file");
  } else if (!std::filesystem::exists(path)) {
    fuzz::require(records.empty(), "a file moved aside gives no records");
    fuzz::require(fuzz::readFile(path + ".damaged") == bytes, "the file moved aside is kept whole");
  } else {
    fuzz::require(fuzz::readFile(path) == bytes, "a file that was read is left as it was");
  }

  fuzz::require(DataHelper::saveMediaInfo(records), "the records are written");
  std::vector<std::string> again;
  DataHelper::fetchMediaInfo(again);
  fuzz::require(again == records, "the records read back the same");
  return 0;
}
