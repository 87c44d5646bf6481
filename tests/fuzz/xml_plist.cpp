// The XML property-list reader.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/XmlPropertyList.h"
#include "tests/fuzz/FuzzSupport.h"

// Unlike the binary target, the bytes reach the reader unchanged; an accepted value must
// round-trip, and a refusal must come with a message.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string error;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (auto value = base::XmlPropertyList::parse(bytes, &error)) {
    fuzz::requireRoundTrips(*value);
  } else {
    fuzz::require(!error.empty(), "a refusal says why");
  }
  return 0;
}
