#pragma once

#include "network/FileResource.h"
#include "platform/net/HttpConnection.h"

// Hooks the web file resource into the HTTP server: each request it claims
// gets a new FileResource with the file-resource delegate.
//   server.setHandler(std::make_shared<FileResourceHandler>(delegate));
class FileResourceHandler : public net::HttpHandler {
 public:
  explicit FileResourceHandler(WebFileResourceDelegate* delegate = nullptr) : delegate_(delegate) {}

  // Not owned; cleared (nullptr) when the delegate goes before the server.
  void setDelegate(WebFileResourceDelegate* delegate) { delegate_ = delegate; }
  WebFileResourceDelegate* delegate() const { return delegate_; }

  bool canHandle(const net::HttpRequest& request) override { return FileResource::canHandle(request); }
  void handleRequest(net::HttpConnection& connection) override {
    FileResource resource(connection);
    resource.setDelegate(delegate_);
    resource.handleRequest();
  }

 private:
  WebFileResourceDelegate* delegate_;
};
