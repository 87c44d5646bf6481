/*
 * Shared checks for the fuzz targets. require() prints its message and aborts, so the fuzzer keeps
 * the input that failed. requireRoundTrips() writes a parsed value as XML, reads it back and
 * writes it again. When every string and key suits the binary form, it also goes through binary,
 * and each result is compared with the first XML. documents() builds a private program home once
 * per process, points the app paths at it and silences logging; clearDocuments() empties its
 * library root between inputs.
 */
#include "tests/fuzz/FuzzSupport.h"

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/base/AppPaths.h"
#include "platform/base/Logger.h"
#include "platform/base/PropertyList.h"
#include "platform/base/XmlPropertyList.h"

namespace fuzz {

// Aborting instead of returning lets the fuzzer treat a failed check the same way as a crash.
void require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

namespace {

// UTF-8 without NUL or other control characters (tab, line feed and
// carriage return aside): what the XML reader takes as it stands.
bool isUtf8WithoutNul(const std::string& text) { return base::XmlPropertyList::carryForeignBytes(text, false) == text; }

// The binary form holds only such strings (see PropertyList.h).
bool binaryCanHold(const base::Value& value) {
  // Only strings and dictionary keys are checked; every other kind of leaf falls through to true.
  if (const std::string* text = value.asString()) return isUtf8WithoutNul(*text);
  if (const base::Value::Array* array = value.asArray()) {
    for (const base::Value& item : *array)
      if (!binaryCanHold(item)) return false;
  }
  if (const base::Value::Dictionary* dict = value.asDictionary()) {
    for (const auto& [key, item] : *dict)
      if (!isUtf8WithoutNul(key) || !binaryCanHold(item)) return false;
  }
  return true;
}

}  // namespace

void requireRoundTrips(const base::Value& value) {
  const std::string xml = base::PropertyList::toXml(value);
  std::string error;
  const auto fromXml = base::PropertyList::parse(xml, &error);
  if (!fromXml) std::fprintf(stderr, "%s\n", error.c_str());
  require(fromXml.has_value(), "the XML we write reads back");
  // The reparsed value must write the very same XML text, so any loss has to happen on the first
  // write.
  require(base::PropertyList::toXml(*fromXml) == xml, "the XML form is stable");
  // A value with a NUL or control character in any string or key is tested on the XML path only.
  if (!binaryCanHold(value)) return;
  const auto fromBinary = base::PropertyList::parse(base::PropertyList::toBinary(value), &error);
  if (!fromBinary) std::fprintf(stderr, "%s\n", error.c_str());
  require(fromBinary.has_value(), "the binary form we write reads back");
  // The binary result is compared with the XML of the original value, so both forms must drop and
  // round the same things.
  require(base::PropertyList::toXml(*fromBinary) == xml, "the binary form keeps what the XML form keeps");
}

namespace {

std::string& homeFolder() {
  // Kept at namespace scope so the capture-free atexit handler can still reach the folder path.
  static std::string home;
  return home;
}

}  // namespace

const std::string& documents() {
  // The lambda runs on the first call only; every later call returns the same library root.
  static const std::string folder = [] {
    const char* tmp = getenv("TMPDIR");
    std::string& home = homeFolder();
    home = std::string(tmp && *tmp ? tmp : "/tmp") + "/petrel-fuzz-XXXXXX";
    // mkdtemp replaces the trailing XXXXXX in place inside home's buffer, so home then names the
    // folder it made.
    require(mkdtemp(home.data()) != nullptr, "a home folder can be made");
    const base::AppPaths paths = base::AppPaths::underHome(home);
    require(paths.createAll(), "the home's folders can be made");
    base::AppPaths::setCurrent(paths);
    // Every refused file is logged; thousands a second are only noise.
    base::Logger::setSink([](base::LogLevel, std::string_view, std::string_view) {});
    // Removed when the process ends normally; a crash leaves it for study.
    std::atexit([] { std::filesystem::remove_all(homeFolder()); });
    return paths.documents;
  }();
  return folder;
}

void clearDocuments() {
  // Removes what is inside the library root but keeps the root itself; a first call also builds
  // the home.
  for (const auto& entry : std::filesystem::directory_iterator(documents())) std::filesystem::remove_all(entry.path());
}

void writeFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  require(out.good(), "an input file can be written");
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace fuzz
