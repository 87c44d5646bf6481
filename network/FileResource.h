#pragma once

#include <string>

#include "network/WebFileResourceDelegate.h"
#include "platform/net/HttpConnection.h"

// The "/files" resource of the upload page: lists, shows, deletes and takes
// uploads of the Documents folder's files through its delegate. One is made
// for each request to it.
//   GET  /files              the list, as a script array literal
//   GET  /files/<name>       the file (byte ranges honoured)
//   POST /files/<name>       with _method=delete: deletes, redirects to "/"
//   POST /files              multipart upload (field "newfile"): redirects to "/"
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

  // The list text: "[{'name':'a.mp4', 'id':0},...]". Besides "'", a "\" and
  // every control character are escaped, so any name reads back exactly.
  static std::string listText(WebFileResourceDelegate& delegate);

 private:
  const net::HttpRequest& request_;
  net::HttpConnection& connection_;
  WebFileResourceDelegate* delegate_ = nullptr;  // not owned
};
