#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/net/DocumentsFolder.h"

namespace net {

// Reads a POST body handed over in pieces of any size: a multipart form
// (whose first part goes into a temporary file) or url-encoded parameters.
// Splitting the same body at other places gives the same result.
//
// Multipart: the body must begin with the boundary; the first part's header
// gives the field name and the file name, and its bytes up to the closing
// delimiter go to a new temporary file. Later parts are read and dropped.
// The upload counts as complete only once the delimiter after it was seen;
// an incomplete or unused temporary file is removed when the reader goes.
//
// Url-encoded: "key=value" items split on "&", keys lower-cased, values kept
// as sent. Bodies longer than kMaxUrlEncoded are cut there.
class PostBodyReader {
 public:
  using TempFileFactory = std::function<std::optional<DocumentsFolder::TempFile>()>;
  static constexpr size_t kMaxUrlEncoded = 64 * 1024;
  static constexpr size_t kMaxPartHeader = 16 * 1024;

  PostBodyReader(std::string_view contentType, std::string_view userAgent, TempFileFactory createTempFile);
  ~PostBodyReader();
  PostBodyReader(const PostBodyReader&) = delete;
  PostBodyReader& operator=(const PostBodyReader&) = delete;

  void feed(std::string_view piece);
  // The body has ended.
  void finish();

  const std::map<std::string, std::string>& parameters() const { return parameters_; }
  // The temporary file holding the first part, once its closing delimiter
  // was read; nullopt before, and for a broken or cut-off body.
  std::optional<std::string> completedUpload() const;
  bool isMultipart() const { return !boundary_.empty(); }
  // The errno of a temporary file that could not be made or written (a
  // full disk: ENOSPC), 0 when none failed.
  int writeError() const { return writeError_; }

  // Called once the first part's header is read, with its file name.
  std::function<void(const std::string& fileName)> onUploadStarted;

  // The boundary of a multipart/form-data content type, or "" when the type
  // is something else.
  static std::string boundaryOf(std::string_view contentType);
  // Field and file name of a part header ("" for what is missing); the old
  // browser rule cuts "C:\dir\name" to "name" for matching user agents.
  // In the file name %22, %0D and %0A (how browsers send '"', CR and LF)
  // are decoded; every other byte stays as sent.
  static void partNames(std::string_view header, std::string_view userAgent, std::string* field, std::string* file);

 private:
  enum class State { Start, PartHeader, PartBody, Done, Ignore, UrlEncoded };

  void feedMultipart(std::string_view piece);
  void readPartHeader(std::string_view header);
  void writeBody(std::string_view bytes);
  void dropFile();
  void parseUrlEncoded();

  std::string userAgent_;
  TempFileFactory createTempFile_;
  std::string boundary_;   // "--" + boundary text; empty for url-encoded
  std::string delimiter_;  // CR LF + boundary_
  State state_;
  std::string pending_;  // bytes not yet decided on: header text, or the carried tail
  std::map<std::string, std::string> parameters_;
  std::optional<DocumentsFolder::TempFile> file_;
  bool complete_ = false;
  int writeError_ = 0;
};

}  // namespace net
