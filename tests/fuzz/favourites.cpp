// The favourites file ("savedstream" in the library root): whatever is there
// is either read, or moved aside whole; what was read is written and read
// back the same.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "media/MediaFactory.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string path = fuzz::documents() + "/savedstream";
  fuzz::clearDocuments();
  fuzz::writeFile(path, bytes);

  MediaFactory library;
  library.readFavedStreamFromFile();
  if (!bytes.empty() && !std::filesystem::exists(path))
    fuzz::require(fuzz::readFile(path + ".damaged") == bytes, "the file moved aside is kept whole");
  else
    fuzz::require(fuzz::readFile(path) == bytes, "a file that was read is left as it was");

  const MediaFactory::StreamMap streams = library.savedStreams();
  fuzz::require(library.saveFavedStreamToFile(), "the favourites are written");
  library.readFavedStreamFromFile();
  fuzz::require(library.savedStreams() == streams, "the favourites read back the same");
  return 0;
}
