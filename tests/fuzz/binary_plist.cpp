// The binary property-list reader, on any bytes after its magic.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/base/BinaryPropertyList.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Without the magic the reader stops at once; give every input its body.
  std::string bytes(reinterpret_cast<const char*>(data), size);
  if (bytes.rfind("bplist00", 0) != 0) bytes.insert(0, "bplist00");
  std::string error;
  if (auto value = base::BinaryPropertyList::parse(bytes, &error)) {
    fuzz::requireRoundTrips(*value);
  } else {
    fuzz::require(!error.empty(), "a refusal says why");
  }
  return 0;
}
