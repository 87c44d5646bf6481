/*
 * Parses a POST body that arrives in pieces. A multipart body goes through the states Start,
 * PartHeader, PartBody and Done, and Ignore absorbs the rest of a broken body. pending_ holds
 * whatever cannot be decided on yet: a partial opening boundary, a partial part header, or the
 * tail of part data that might be the start of the delimiter. ICU patterns, compiled once, pull
 * the boundary, the field name and the file name out of header text. A url-encoded body is
 * buffered up to a cap and split only in finish(). The destructor unlinks whatever path file_
 * still names.
 */
#include "platform/net/PostBodyReader.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/base/Logger.h"
#include "platform/base/StringUtil.h"

namespace net {
namespace {

const base::Logger kLog("net/http");

// Compiled once; a pattern that does not compile is a programming error
// caught by the first test that reads a body.
std::unique_ptr<icu::RegexPattern> compile(const char* pattern, uint32_t flags) {
  UErrorCode status = U_ZERO_ERROR;
  UParseError parseError;
  std::unique_ptr<icu::RegexPattern> compiled(
      icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(pattern), flags, parseError, status));
  // A failed compile is logged and its null result is kept; capture and groupMatched treat a null
  // pattern as no match, so parsing then yields empty names or a url-encoded body.
  if (U_FAILURE(status)) kLog.error("pattern %s: %s", pattern, u_errorName(status));
  return compiled;
}

// The fileName pattern has group 1 for a quoted name, which may hold backslash escapes, and group
// 2 for an unquoted name that runs up to ';'. The space before "name=" stops fieldName from
// matching inside "filename=". For example, 'multipart/form-data; boundary="abc"' yields the
// boundary "abc".
struct Patterns {
  std::unique_ptr<icu::RegexPattern> boundary =
      compile(R"re(\Amultipart/form-data.*boundary="?([^";,]+)"?)re", UREGEX_CASE_INSENSITIVE);
  std::unique_ptr<icu::RegexPattern> fileName =
      compile(R"re(Content-Disposition:.* filename=(?:"((?:\\.|[^\"])*)"|([^;]*)))re", UREGEX_CASE_INSENSITIVE);
  std::unique_ptr<icu::RegexPattern> fieldName =
      compile(R"re(Content-Disposition:.* name="?([^\";]*)"?)re", UREGEX_CASE_INSENSITIVE);
  std::unique_ptr<icu::RegexPattern> oldAgent = compile("MSIE .* Windows ", 0);
  std::unique_ptr<icu::RegexPattern> oldName = compile(R"re(\A([a-zA-Z]:\\|\\\\))re", 0);
};

const Patterns& patterns() {
  // A function-local static is built on first use, and C++ runs that initialization only once,
  // even when several threads reach it.
  static const Patterns p;
  return p;
}

// Capture `group` of the first match of pattern in text ("" when the group
// took no part); nullopt when nothing matches.
std::optional<std::string> capture(const icu::RegexPattern* pattern, std::string_view text, int group) {
  if (!pattern) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString input = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), text.size()));
  std::unique_ptr<icu::RegexMatcher> m(pattern->matcher(input, status));
  // The find runs only once. With group 0 the empty string only signals that there was a match,
  // and callers use it as a yes or no.
  if (U_FAILURE(status) || !m->find(status) || U_FAILURE(status)) return std::nullopt;
  if (group == 0) return std::string();
  const icu::UnicodeString g = m->group(group, status);
  std::string out;
  if (U_SUCCESS(status)) g.toUTF8String(out);
  return out;
}

bool groupMatched(const icu::RegexPattern* pattern, std::string_view text, int group) {
  if (!pattern) return false;
  UErrorCode status = U_ZERO_ERROR;
  const icu::UnicodeString input = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), text.size()));
  std::unique_ptr<icu::RegexMatcher> m(pattern->matcher(input, status));
  if (U_FAILURE(status) || !m->find(status) || U_FAILURE(status)) return false;
  // A group that took no part has start -1, and this is how it differs from a group that matched
  // nothing. For example, filename="" still counts as quoted.
  return m->start(group, status) >= 0 && U_SUCCESS(status);
}

// Browsers send a file name's '"', CR and LF as %22, %0D and %0A (the HTML
// form encoding); every other '%' is part of the name as the user gave it.
std::string decodeFormEscapes(std::string_view name) {
  static constexpr std::pair<std::string_view, char> kEscapes[] = {{"%22", '"'}, {"%0D", '\r'}, {"%0A", '\n'}};
  std::string out;
  out.reserve(name.size());
  // Matching ignores case and needs all three characters, so "%0d" decodes and a '%' in the last
  // two bytes stays. For example, 'a%22b%41' becomes 'a"b%41'.
  for (size_t i = 0; i < name.size(); ++i) {
    bool decoded = false;
    if (name[i] == '%') {
      for (const auto& [escape, c] : kEscapes) {
        if (base::str::equalsIgnoringCase(name.substr(i, 3), escape)) {
          out += c;
          i += 2;
          decoded = true;
          break;
        }
      }
    }
    if (!decoded) out += name[i];
  }
  return out;
}

// Short writes are continued and EINTR is retried. On false, errno tells the reason.
bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = ENOSPC;  // a regular file that takes nothing is full
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

PostBodyReader::PostBodyReader(std::string_view contentType, std::string_view userAgent, TempFileFactory createTempFile)
    : userAgent_(userAgent), createTempFile_(std::move(createTempFile)) {
  // The content type "multipart/form-data; boundary=abc" gives boundary_ "--abc" and delimiter_
  // "\r\n--abc". Any other content type gives an empty boundary, and the body is then read as
  // url-encoded.
  const std::string boundary = boundaryOf(contentType);
  if (boundary.empty()) {
    state_ = State::UrlEncoded;
  } else {
    boundary_ = "--" + boundary;
    delimiter_ = "\r\n" + boundary_;
    state_ = State::Start;
  }
}

PostBodyReader::~PostBodyReader() {
  // A file the delegate took has moved away; anything still here is unused.
  if (file_) ::unlink(file_->path.c_str());
}

std::string PostBodyReader::boundaryOf(std::string_view contentType) {
  return capture(patterns().boundary.get(), contentType, 1).value_or(std::string());
}

void PostBodyReader::partNames(std::string_view header, std::string_view userAgent, std::string* field,
                               std::string* file) {
  // Match on the Content-Disposition line alone, so that an unquoted name
  // cannot run on into the next header line.
  std::string_view line;
  // For the last line, end is set to size, so start becomes size + 2 and the loop stops. When no
  // Content-Disposition line exists, line stays empty and both names come out "".
  for (size_t start = 0; start < header.size();) {
    size_t end = header.find("\r\n", start);
    if (end == std::string_view::npos) end = header.size();
    const std::string_view l = header.substr(start, end - start);
    // 20 is the length of "Content-Disposition:".
    if (l.size() >= 20 && base::str::equalsIgnoringCase(l.substr(0, 20), "Content-Disposition:")) {
      line = l;
      break;
    }
    start = end + 2;
  }
  *field = capture(patterns().fieldName.get(), line, 1).value_or(std::string());
  const bool quoted = groupMatched(patterns().fileName.get(), line, 1);
  // A quoted name keeps its spaces and any backslash escapes as they were sent. Only an unquoted
  // name is trimmed.
  std::string name = capture(patterns().fileName.get(), line, quoted ? 1 : 2).value_or(std::string());
  if (!quoted) name = std::string(base::str::trim(name));
  name = decodeFormEscapes(name);
  // Only for matching old agents is a drive or UNC path cut after its last backslash. For example,
  // "C:\dir\a.txt" becomes "a.txt".
  if (capture(patterns().oldAgent.get(), userAgent, 0) && capture(patterns().oldName.get(), name, 0)) {
    name = name.substr(name.find_last_of('\\') + 1);
  }
  *file = std::move(name);
}

void PostBodyReader::feed(std::string_view piece) {
  if (state_ == State::UrlEncoded) {
    // min keeps the subtraction from wrapping once pending_ is full. For example, with 65000 bytes
    // held and a 1000-byte piece, room is 536 and 464 bytes are dropped.
    const size_t room = kMaxUrlEncoded - std::min(kMaxUrlEncoded, pending_.size());
    if (piece.size() > room) kLog.warn("url-encoded body longer than %zu bytes; the rest is dropped", kMaxUrlEncoded);
    pending_.append(piece.substr(0, room));
    return;
  }
  feedMultipart(piece);
}

void PostBodyReader::feedMultipart(std::string_view piece) {
  // Once the first part is done or the body is rejected, everything that follows is dropped, later
  // parts included.
  if (state_ == State::Done || state_ == State::Ignore) return;
  if (state_ == State::Start) {
    pending_.append(piece);
    const std::string opening = boundary_ + "\r\n";
    if (pending_.size() < opening.size()) {
      // A body that arrives a byte at a time is still checked against the prefix it has so far, so
      // a wrong opening is rejected before the whole boundary line has come.
      if (opening.compare(0, pending_.size(), pending_) != 0) {
        kLog.warn("bad content body");
        state_ = State::Ignore;
      }
      return;
    }
    if (pending_.compare(0, opening.size(), opening) != 0) {
      kLog.warn("bad content body");
      state_ = State::Ignore;
      pending_.clear();
      return;
    }
    state_ = State::PartHeader;
    // The rest is copied out before pending_ is cleared, because the recursive call appends to
    // pending_ in the PartHeader state.
    const std::string rest = pending_.substr(opening.size());
    pending_.clear();
    feedMultipart(rest);
    return;
  }
  if (state_ == State::PartHeader) {
    // Look for the blank line only where it can newly appear.
    const size_t from = pending_.size() >= 3 ? pending_.size() - 3 : 0;
    pending_.append(piece);
    const size_t end = pending_.find("\r\n\r\n", from);
    if (end == std::string::npos) {
      // The cap is checked only while no blank line has been found, so a header that ends within
      // the same piece passes whatever its size.
      if (pending_.size() > kMaxPartHeader) {
        kLog.warn("multipart part header longer than %zu bytes", kMaxPartHeader);
        state_ = State::Ignore;
        pending_.clear();
      }
      return;
    }
    const std::string rest = pending_.substr(end + 4);
    readPartHeader(std::string_view(pending_).substr(0, end));
    pending_.clear();
    // readPartHeader may have switched to Ignore when no temporary file could be made; the bytes
    // after the header are then dropped.
    if (state_ != State::PartBody) return;
    piece = rest;
    writeBody(piece);
    return;
  }
  writeBody(piece);
}

void PostBodyReader::readPartHeader(std::string_view header) {
  std::string field, fileName;
  partNames(header, userAgent_, &field, &fileName);
  // The field name maps to the part's file name. A repeated field name keeps the last value.
  parameters_[field] = fileName;
  if (onUploadStarted) onUploadStarted(fileName);
  // errno is cleared first, so a factory that fails without setting errno is recorded as EIO.
  errno = 0;
  file_ = createTempFile_ ? createTempFile_() : std::nullopt;
  if (!file_) {
    writeError_ = errno ? errno : EIO;
    kLog.error("no temporary file for the upload of %s", fileName.c_str());
    state_ = State::Ignore;
    return;
  }
  state_ = State::PartBody;
}

void PostBodyReader::writeBody(std::string_view piece) {
  if (state_ != State::PartBody) return;
  // pending_ carries fewer bytes than the delimiter from the previous piece;
  // a large piece is searched and written where it lies, not copied.
  const size_t d = delimiter_.size();
  std::string_view head = piece, body;
  if (piece.size() >= 2 * d) {
    head = piece.substr(0, d - 1);
    body = piece.substr(d - 1);
  }
  pending_.append(head);
  size_t at = pending_.find(delimiter_);
  bool ok = true;
  if (at != std::string::npos) {
    ok = writeAll(file_->fd.get(), std::string_view(pending_).substr(0, at));
  } else if (!body.empty()) {
    // The delimiter may begin in pending_ (its last d-1 bytes) or in piece.
    const size_t joinedAt = piece.find(delimiter_);
    if (joinedAt != std::string_view::npos) {
      const size_t carried = pending_.size() - head.size();
      ok = writeAll(file_->fd.get(), std::string_view(pending_).substr(0, carried)) &&
           writeAll(file_->fd.get(), piece.substr(0, joinedAt));
      // Any value other than npos marks the delimiter as found. Its position is no longer needed,
      // because the bytes before it were already written.
      at = 0;
    } else {
      ok = writeAll(file_->fd.get(), pending_) && writeAll(file_->fd.get(), body.substr(0, body.size() - (d - 1)));
      pending_.assign(body.substr(body.size() - (d - 1)));
    }
  } else {
    const size_t keep = std::min(pending_.size(), d - 1);
    ok = writeAll(file_->fd.get(), std::string_view(pending_).substr(0, pending_.size() - keep));
    pending_.erase(0, pending_.size() - keep);
  }
  // The part counts as complete only once its file has been closed successfully. Bytes after the
  // delimiter are never looked at.
  if (ok && at != std::string::npos) {
    pending_.clear();
    ok = file_->fd.close();
    if (ok) {
      complete_ = true;
      state_ = State::Done;
      return;
    }
  }
  if (!ok) {
    // errno comes from the failed write or close, and EIO is used when neither set it.
    writeError_ = errno ? errno : EIO;
    kLog.error("cannot write the upload to %s: %s", file_->path.c_str(), std::strerror(writeError_));
    dropFile();
  }
}

// After dropFile, complete_ stays false and the Ignore state makes every later piece a no-op.
void PostBodyReader::dropFile() {
  if (file_) ::unlink(file_->path.c_str());
  file_.reset();
  pending_.clear();
  state_ = State::Ignore;
}

void PostBodyReader::finish() {
  if (state_ == State::UrlEncoded) {
    parseUrlEncoded();
    pending_.clear();
    return;
  }
  // A multipart body that ended without its delimiter leaves its partial file unlinked. A body
  // that was ignored has no file left to drop.
  if (!complete_ && file_) {
    kLog.warn("upload ended before its closing delimiter; %s dropped", file_->path.c_str());
    dropFile();
  }
}

// Values are kept undecoded, and a repeated key keeps its last value. For example, "A=1&b=2=3&c"
// gives only {"a": "1"}: "b=2=3" has two '=' and "c" has none.
void PostBodyReader::parseUrlEncoded() {
  for (const std::string& item : base::str::split(pending_, "&")) {
    const size_t eq = item.find('=');
    if (eq == std::string::npos || item.find('=', eq + 1) != std::string::npos) {
      kLog.warn("misformat parameters in POST:%s", item.c_str());
      continue;
    }
    std::string key = item.substr(0, eq);
    for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    parameters_[key] = item.substr(eq + 1);
  }
}

std::optional<std::string> PostBodyReader::completedUpload() const {
  if (!complete_ || !file_) return std::nullopt;
  return file_->path;
}

}  // namespace net
