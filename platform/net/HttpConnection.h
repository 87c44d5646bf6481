#pragma once

#include <map>
#include <optional>
#include <string>

#include "platform/net/HttpRequest.h"

namespace net {

// One request as a handler sees it: what was sent, the parameters read from
// its body, and the one answer the handler gives. The server writes the
// answer once the handler returns.
class HttpConnection {
 public:
  struct Answer {
    enum class Kind { None, Text, Redirect, File, Status };
    Kind kind = Kind::None;
    int status = 0;
    std::string text;  // Text: the body; Redirect: the target; File: the path
    std::string mimeType;
  };

  HttpConnection(const HttpRequest& request, std::map<std::string, std::string> parameters,
                 std::optional<std::string> uploadedFile, int uploadError = 0)
      : request_(request),
        parameters_(std::move(parameters)),
        uploadedFile_(std::move(uploadedFile)),
        uploadError_(uploadError) {}

  const HttpRequest& request() const { return request_; }
  // Parameters of the request's body: url-encoded pairs (keys lower-cased),
  // or for a multipart form its first field name with the file name sent.
  const std::map<std::string, std::string>& parameters() const { return parameters_; }
  std::optional<std::string> parameter(const std::string& key) const {
    const auto it = parameters_.find(key);
    if (it == parameters_.end()) return std::nullopt;
    return it->second;
  }
  // The temporary file holding a completely received upload, chosen by the
  // server (never by the client). Whoever takes it moves it away; what is
  // left there is removed when the request ends.
  const std::optional<std::string>& uploadedFile() const { return uploadedFile_; }
  // Why the upload's temporary file could not be made or written (an
  // errno: ENOSPC for a full disk), 0 when nothing failed.
  int uploadError() const { return uploadError_; }

  // The answers; the first one given counts.
  void sendText(std::string text, std::string mimeType = {}) {
    give({Answer::Kind::Text, 200, std::move(text), std::move(mimeType)});
  }
  void redirect(std::string target) { give({Answer::Kind::Redirect, 302, std::move(target), {}}); }
  // The file at path: whole, or the ranges the request asks for; a missing
  // or empty file answers 404.
  void sendFile(std::string path) { give({Answer::Kind::File, 200, std::move(path), {}}); }
  void sendStatus(int status) { give({Answer::Kind::Status, status, {}, {}}); }
  // A failure with a short reason for people, sent as plain text.
  void sendError(int status, std::string reason) { give({Answer::Kind::Text, status, std::move(reason), {}}); }

  const Answer& answer() const { return answer_; }

 private:
  void give(Answer answer) {
    if (answer_.kind == Answer::Kind::None) answer_ = std::move(answer);
  }

  const HttpRequest& request_;
  std::map<std::string, std::string> parameters_;
  std::optional<std::string> uploadedFile_;
  int uploadError_ = 0;
  Answer answer_;
};

// What serves a part of the server's paths (the web file resource).
class HttpHandler {
 public:
  virtual ~HttpHandler() = default;
  virtual bool canHandle(const HttpRequest& request) = 0;
  // Gives at most one answer; a request given none is answered 404 (GET
  // and POST) or 405 (other methods).
  virtual void handleRequest(HttpConnection& connection) = 0;
};

}  // namespace net
