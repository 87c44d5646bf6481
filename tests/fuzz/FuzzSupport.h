#pragma once

// What the fuzz targets share: a failed check that ends the process (the
// fuzzer keeps the input), the write-and-read-back checks of property
// lists, and a private program home for the file readers.

#include <string>
#include <string_view>

#include "platform/base/Value.h"

namespace fuzz {

// Ends the process with what when ok is false.
void require(bool ok, const char* what);

// Anything the readers give must be written and read back by both forms,
// and the XML form is stable after one pass (dates lose their fractions and
// nulls are left out on the first).
void requireRoundTrips(const base::Value& value);

// The library root of a home made once per process under $TMPDIR, and made
// empty again by clearDocuments().
const std::string& documents();
void clearDocuments();

void writeFile(const std::string& path, std::string_view bytes);
std::string readFile(const std::string& path);

}  // namespace fuzz
