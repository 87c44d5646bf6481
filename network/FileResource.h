#pragma once

#include <string>
#include <string_view>

#include "network/WebFileResourceDelegate.h"
#include "platform/net/HttpConnection.h"

// The "/files" resource of the upload page: lists, shows, deletes and takes
// uploads of the Documents folder's files through its delegate. One is made
// for each request to it.
//   GET  /files              the list, as JSON
//   GET  /files/<name>       the file (byte ranges honoured)
//   POST /files/<name>       with _method=delete: deletes, redirects to "/"
//   POST /files              multipart upload (field "newfile"): redirects to "/"
// A delete or an upload that fails is answered with an error status and a
// short reason in plain text, never with the redirect.
// Requests that match none of these get no answer here; the server answers
// them 404 (GET, POST) or 405.
class FileResource {
 public:
  // Whether the request goes to this resource: the path's first component,
  // up to its first ".", is "files" in any letter case.
  static bool canHandle(const net::HttpRequest& request);

  explicit FileResource(net::HttpConnection& connection);  // initWithConnection:

  void setDelegate(WebFileResourceDelegate* delegate) { delegate_ = delegate; }
  WebFileResourceDelegate* delegate() const { return delegate_; }

  void handleRequest();
  void actionList();
  // name: the path's name component, still percent-encoded.
  void actionShow(const std::string& name);
  void actionDelete(const std::string& name);
  void actionNew();

  // The list: [{"name":"a b.mp4","id":0,"href":"/files/a%20b.mp4"},...],
  // JSON in UTF-8. "href" reaches the entry whatever bytes its name holds;
  // "name" shows a byte that is not UTF-8 as U+FFFD.
  static std::string listText(WebFileResourceDelegate& delegate);
  // A name as a JSON string literal.
  static std::string jsonString(std::string_view name);
  // A name as one path component: every byte but A-Z a-z 0-9 - . _ ~ as %XX.
  static std::string escapedName(std::string_view name);

 private:
  // The redirect for a change that was made, the error for one that was not.
  void answer(const WebFileResourceDelegate::Outcome& outcome);

  const net::HttpRequest& request_;
  net::HttpConnection& connection_;
  WebFileResourceDelegate* delegate_ = nullptr;  // not owned
};
