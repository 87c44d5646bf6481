#include "player/SubtitleTextDecoder.h"

#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <climits>
#include <memory>
#include <vector>

#include "platform/base/Logger.h"
#include "player/MacEncodingTable.h"
#include "player/SharedFields.h"

namespace {

const base::Logger logger("player/encodings");

struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

bool startsWith(std::string_view bytes, std::string_view mark) { return bytes.substr(0, mark.size()) == mark; }

// Drops a leading U+FEFF (a mark that an explicit-endian converter keeps)
// and NUL characters, which no subtitle means and text drawing rejects.
std::string cleaned(std::string text) {
  if (startsWith(text, "\xEF\xBB\xBF")) text.erase(0, 3);
  if (text.find('\0') != std::string::npos) std::erase(text, '\0');
  return text;
}

}  // namespace

const char* SubtitleTextDecoder::autoConverter(std::string_view bytes) {
  using namespace std::string_view_literals;
  if (startsWith(bytes, "\xFF\xFE\0\0"sv) || startsWith(bytes, "\0\0\xFE\xFF"sv)) return "UTF-32";
  if (startsWith(bytes, "\xFF\xFE"sv)) return "UTF-16";  // honours the mark: little-endian
  if (startsWith(bytes, "\xFE\xFF"sv)) return "UTF-16BE";
  if (startsWith(bytes, "\xEF\xBB\xBF"sv)) return "UTF-8";
  UErrorCode status = U_ZERO_ERROR;
  // A valid UTF-8 text is taken as UTF-8: checking is cheaper than decoding.
  if (bytes.size() <= INT32_MAX) {
    int32_t length = 0;
    u_strFromUTF8(nullptr, 0, &length, bytes.data(), static_cast<int32_t>(bytes.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR || U_SUCCESS(status)) return "UTF-8";
  }
  return "gb18030";
}

std::optional<std::string> SubtitleTextDecoder::decodeWithConverter(std::string_view bytes, const char* converter) {
  if (bytes.size() > INT32_MAX / 2) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  ConverterPtr cnv(ucnv_open(converter, &status));
  if (U_FAILURE(status)) {
    logger.error("no converter %s: %s", converter, u_errorName(status));
    return std::nullopt;
  }
  ucnv_setToUCallBack(cnv.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  // One byte gives at most two UTF-16 units in every converter used here;
  // a larger need is met by a second pass below.
  std::vector<UChar> units(bytes.size() * 2 + 1);
  const auto length = static_cast<int32_t>(bytes.size());
  int32_t n = ucnv_toUChars(cnv.get(), units.data(), static_cast<int32_t>(units.size()), bytes.data(), length,
                            &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    status = U_ZERO_ERROR;
    units.resize(static_cast<size_t>(n) + 1);
    n = ucnv_toUChars(cnv.get(), units.data(), static_cast<int32_t>(units.size()), bytes.data(), length, &status);
  }
  if (U_FAILURE(status)) return std::nullopt;
  // Each UTF-16 unit makes at most three UTF-8 bytes.
  std::string text(static_cast<size_t>(n) * 3, '\0');
  int32_t written = 0;
  u_strToUTF8(text.data(), static_cast<int32_t>(text.size()), &written, units.data(), n, &status);
  if (U_FAILURE(status)) return std::nullopt;
  text.resize(static_cast<size_t>(written));
  return text;
}

std::optional<std::string> SubtitleTextDecoder::decode(std::string_view bytes, std::string_view encodingName) {
  const TextEncoding* encoding = SharedFields::encodingNamed(encodingName);
  if (!encoding && !encodingName.empty())
    logger.warn("unknown encoding \"%.*s\": detecting it", static_cast<int>(encodingName.size()),
                encodingName.data());
  std::optional<std::string> text;
  if (!encoding || encoding->converter.empty()) {
    text = decodeWithConverter(bytes, autoConverter(bytes));
  } else if (encoding->macTable) {
    const MacEncodingTable* table = MacEncodingTable::named(encoding->converter);
    if (table) text = table->decode(bytes);
  } else {
    text = decodeWithConverter(bytes, encoding->converter.c_str());
  }
  if (!text) return std::nullopt;
  return cleaned(std::move(*text));
}
