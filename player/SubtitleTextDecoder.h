#pragma once

#include <optional>
#include <string>
#include <string_view>

// Turns the bytes of a subtitle file into UTF-8 text in one of the
// encodings of SharedFields::encodingDic(). Decoding is strict: a byte
// sequence that is not valid in the encoding fails the whole text rather
// than being replaced, so a wrongly chosen encoding shows nothing instead
// of garbage. ICU converters do the work, except for the Mac encodings ICU
// lacks, which use MacEncodingTable.
class SubtitleTextDecoder {
 public:
  SubtitleTextDecoder() = delete;

  // The text of `bytes` in the encoding named `encodingName`; "Auto", an
  // empty name and a name not in the list detect it (autoConverter). A
  // leading byte-order mark and NUL characters are dropped. nullopt when the
  // bytes cannot be decoded.
  static std::optional<std::string> decode(std::string bytes, std::string_view encodingName);

  // What "Auto" decodes with: the byte-order marks FF FE 00 00 and 00 00 FE FF
  // (UTF-32), FF FE (UTF-16 little-endian), FE FF (UTF-16 big-endian),
  // EF BB BF (UTF-8); without a mark, UTF-8 when every byte sequence is valid
  // UTF-8, else GB 18030. Answers an ICU converter name.
  static const char* autoConverter(std::string_view bytes);

  // Strict decoding with one ICU converter; nullopt on any invalid or
  // truncated sequence, or an unknown converter.
  static std::optional<std::string> decodeWithConverter(std::string_view bytes, const char* converter);

  // Well-formed UTF-8: no overlong forms, surrogates or code points past
  // U+10FFFF.
  static bool isValidUtf8(std::string_view bytes);
};
