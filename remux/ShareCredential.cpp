#include "remux/ShareCredential.h"

#include <cctype>
#include <cstdint>
#include <string_view>

namespace {

constexpr std::string_view kAuthorization = "authorization:";
constexpr std::string_view kBasic = "basic ";

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  return text;
}

// The standard alphabet's decoding, padding optional; nullopt for any other byte.
std::optional<std::string> base64Decode(std::string_view text) {
  static constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  std::string bytes;
  uint32_t bits = 0;
  int count = 0;
  for (const char c : text) {
    const size_t value = kAlphabet.find(c);
    if (value == std::string_view::npos) return std::nullopt;
    bits = (bits << 6) | uint32_t(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      bytes.push_back(char((bits >> count) & 0xff));
    }
  }
  return bytes;
}

std::optional<ShareCredential> fromBasic(std::string_view value) {
  if (!startsWithNoCase(value, kBasic)) return std::nullopt;
  const auto pair = base64Decode(trimmed(value.substr(kBasic.size())));
  if (!pair) return std::nullopt;
  const size_t colon = pair->find(':');
  if (colon == std::string::npos) return std::nullopt;
  return ShareCredential{pair->substr(0, colon), pair->substr(colon + 1)};
}

void escapeInto(std::string* out, std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) || c == '-' || c == '.' || c == '_' || c == '~') {
      out->push_back(c);
    } else {
      out->push_back('%');
      out->push_back(kHex[byte >> 4]);
      out->push_back(kHex[byte & 15]);
    }
  }
}

}  // namespace

std::optional<ShareCredential> ShareCredential::takeFrom(std::string* headerLines) {
  std::optional<ShareCredential> found;
  std::string kept;
  std::string_view rest = *headerLines;
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end == std::string_view::npos ? rest.size() : end + 1);
    rest.remove_prefix(line.size());
    if (!startsWithNoCase(trimmed(line), kAuthorization)) {
      kept.append(line);
      continue;
    }
    if (!found) found = fromBasic(trimmed(trimmed(line).substr(kAuthorization.size())));
  }
  *headerLines = std::move(kept);
  return found;
}

std::string ShareCredential::userInfo() const {
  std::string out;
  escapeInto(&out, user);
  out.push_back(':');
  escapeInto(&out, password);
  out.push_back('@');
  return out;
}
