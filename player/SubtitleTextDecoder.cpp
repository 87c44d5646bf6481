/*
 * Decodes subtitle file bytes to UTF-8 text. decode looks the encoding name up in SharedFields and
 * routes Mac entries to a MacEncodingTable. Everything else uses an ICU converter named by the
 * entry or chosen by autoConverter from byte-order marks and a UTF-8 check. UTF-8 input is only
 * validated, never converted. Other converters run through decodeWithConverter with a
 * stop-on-error callback, converting to UTF-16 and then to UTF-8, so any invalid byte fails the
 * whole text. Each successful result is finally passed through cleaned.
 */
#include "player/SubtitleTextDecoder.h"

#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <climits>
#include <memory>
#include <vector>

#include "platform/base/Logger.h"
#include "player/MacEncodingTable.h"
#include "app/SharedFields.h"

namespace {

const base::Logger logger("player/encodings");

// Deleter for unique_ptr, so ucnv_close runs on every return path of decodeWithConverter.
struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

// substr clamps to the input, so input shorter than the mark simply does not match.
bool startsWith(std::string_view bytes, std::string_view mark) { return bytes.substr(0, mark.size()) == mark; }

// Drops a leading U+FEFF (a mark that an explicit-endian converter keeps)
// and NUL characters, which no subtitle means and text drawing rejects.
std::string cleaned(std::string text) {
  // These three bytes are U+FEFF in UTF-8, which remains when a marked text was decoded by an
  // explicit-endian converter or was UTF-8 itself.
  if (startsWith(text, "\xEF\xBB\xBF")) text.erase(0, 3);
  if (text.find('\0') != std::string::npos) std::erase(text, '\0');
  return text;
}

}  // namespace

// Order matters: the UTF-32 little-endian mark FF FE 00 00 begins with the UTF-16 little-endian
// mark FF FE, so UTF-32 is tested first.
const char* SubtitleTextDecoder::autoConverter(std::string_view bytes) {
  using namespace std::string_view_literals;
  if (startsWith(bytes, "\xFF\xFE\0\0"sv) || startsWith(bytes, "\0\0\xFE\xFF"sv)) return "UTF-32";
  if (startsWith(bytes, "\xFF\xFE"sv)) return "UTF-16";  // honours the mark: little-endian
  if (startsWith(bytes, "\xFE\xFF"sv)) return "UTF-16BE";
  if (startsWith(bytes, "\xEF\xBB\xBF"sv)) return "UTF-8";
  // Without any mark, text that fails the UTF-8 check is assumed to be GB 18030.
  return isValidUtf8(bytes) ? "UTF-8" : "gb18030";
}

bool SubtitleTextDecoder::isValidUtf8(std::string_view bytes) {
  // ICU takes lengths as int32_t, so longer input is refused instead of being truncated by the
  // cast.
  if (bytes.size() > INT32_MAX) return false;
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  // Preflight with no destination: U_BUFFER_OVERFLOW_ERROR only reports the needed size, so it
  // counts as valid. Any other failure means malformed UTF-8. Empty input succeeds.
  u_strFromUTF8(nullptr, 0, &length, bytes.data(), static_cast<int32_t>(bytes.size()), &status);
  return status == U_BUFFER_OVERFLOW_ERROR || U_SUCCESS(status);
}

std::optional<std::string> SubtitleTextDecoder::decodeWithConverter(std::string_view bytes, const char* converter) {
  // The buffer size bytes*2+1 must fit in int32_t.
  if (bytes.size() > INT32_MAX / 2) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  ConverterPtr cnv(ucnv_open(converter, &status));
  if (U_FAILURE(status)) {
    logger.error("no converter %s: %s", converter, u_errorName(status));
    return std::nullopt;
  }
  // Valid UTF-8 is already the text: checking it is all the work.
  if (ucnv_getType(cnv.get()) == UCNV_UTF8) {
    if (!isValidUtf8(bytes)) return std::nullopt;
    return std::string(bytes);
  }
  // With the stop callback, an illegal or truncated sequence sets an error status instead of being
  // replaced.
  ucnv_setToUCallBack(cnv.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  // One byte gives at most two UTF-16 units in every converter used here;
  // a larger need is met by a second pass below. Left uninitialised: the
  // converter writes what is read.
  int32_t capacity = static_cast<int32_t>(bytes.size()) * 2 + 1;
  std::unique_ptr<UChar[]> units(new UChar[static_cast<size_t>(capacity)]);
  const auto length = static_cast<int32_t>(bytes.size());
  // On overflow, `n` carries the number of units needed, and the second pass allocates exactly
  // that plus one.
  int32_t n = ucnv_toUChars(cnv.get(), units.get(), capacity, bytes.data(), length, &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    status = U_ZERO_ERROR;
    capacity = n + 1;
    units.reset(new UChar[static_cast<size_t>(capacity)]);
    n = ucnv_toUChars(cnv.get(), units.get(), capacity, bytes.data(), length, &status);
  }
  // Covers the stop callback's errors from either pass.
  if (U_FAILURE(status)) return std::nullopt;
  int32_t utf8Length = 0;
  u_strToUTF8(nullptr, 0, &utf8Length, units.get(), n, &status);  // measures; fails on a lone surrogate
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::nullopt;
  status = U_ZERO_ERROR;
  // Sized from the preflight, so the second call fills the string exactly, with no terminator
  // written.
  std::string text(static_cast<size_t>(utf8Length), '\0');
  u_strToUTF8(text.data(), utf8Length, nullptr, units.get(), n, &status);
  if (U_FAILURE(status)) return std::nullopt;
  return text;
}

std::optional<std::string> SubtitleTextDecoder::decode(std::string bytes, std::string_view encodingName) {
  // An empty name or "Auto" is expected not to match an entry and falls through to detection
  // without a warning.
  const TextEncoding* encoding = SharedFields::encodingNamed(encodingName);
  if (!encoding && !encodingName.empty())
    logger.warn("unknown encoding \"%.*s\": detecting it", static_cast<int>(encodingName.size()), encodingName.data());
  std::optional<std::string> text;
  // If no table exists for the entry's converter name, `text` stays empty and the result is
  // nullopt.
  if (encoding && encoding->macTable) {
    const MacEncodingTable* table = MacEncodingTable::named(encoding->converter);
    if (table) text = table->decode(bytes);
  } else {
    const char* converter =
        encoding && !encoding->converter.empty() ? encoding->converter.c_str() : autoConverter(bytes);
    // Compared as a string_view because `converter` is a C string.
    if (std::string_view(converter) == "UTF-8")
      text = isValidUtf8(bytes) ? std::optional<std::string>(std::move(bytes)) : std::nullopt;  // no copy
    else
      text = decodeWithConverter(bytes, converter);
  }
  if (!text) return std::nullopt;
  // A byte-order mark or NULs are removed only after a successful decode.
  return cleaned(std::move(*text));
}
