#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/FdWatch.h"
#include "platform/base/Timer.h"
#include "platform/net/HttpConnection.h"

struct MHD_Daemon;
struct MHD_Connection;

namespace net {

class BonjourService;
struct HttpExchange;

// The embedded HTTP server of the Wi-Fi transfer: serves a static page
// folder and hands the paths its handler claims to the handler, on the main
// run loop (libmicrohttpd in its external select mode: the loop watches the
// descriptors MHD asks for and a timer keeps its timeouts; no thread of its
// own).
//
// What it guarantees toward clients:
//   - HTTP/1.1 only: any other version answers 505 with an empty body;
//   - request bodies of any size (64-bit Content-Length, or chunked) are
//     streamed piece by piece, a multipart upload straight into a temporary
//     file in the uploads folder; a malformed length answers 400; a body
//     that ends early is never handed on and its file is removed when the
//     request ends; "Expect: 100-continue" is answered;
//   - files are sent by the kernel from their descriptor, with byte ranges
//     (one range 206, several as multipart/byteranges with an exact
//     Content-Length, none satisfiable 416);
//   - static page: GET and HEAD of files inside the document root, other
//     methods 405;
//   - only requests addressed to the server itself are answered, and only
//     changes sent from its own pages or from clients that are no web page
//     (HostGuard); others get 403 with a short reason, before any body is
//     read; two Content-Length fields that differ answer 400;
//   - at most kMaxConnections connections, kMaxConnectionsPerAddress from
//     one address; a connection that sends no complete header within
//     kHeaderTimeoutSeconds of silence is closed.
// Set up as the Wi-Fi screen does it (the library's view of the Documents
// folder and the web file resource come from network/):
//   auto documents = std::make_shared<net::DocumentsFolder>(LibraryDocuments::make());
//   files = std::make_unique<DocumentsFileDelegate>(documents);  // the WebFileResourceDelegate
//   server.setType("_http._tcp."); server.setName("Petrel"); server.setPort(8080);
//   server.setupBuiltInDocroot(); server.setUploadsFolder(documents->uploadsFolder());
//   server.setHandler(std::make_shared<FileResourceHandler>(files.get()));
//   std::string error; if (!server.start(&error)) { ...switch back off, alert with error... }
// While a request body is read it posts "UploadingProgress" (the received
// fraction as "%f" text), at most every kProgressInterval plus the first and
// last, and "UploadingStarted" (the file name) when an upload's part header
// has been read; both on the default notification centre.
class HttpServer {
 public:
  static constexpr std::chrono::milliseconds kProgressInterval{100};
  // A browser opens a handful of connections; these bounds keep one peer,
  // or many, from taking the descriptors the rest of the program needs.
  static constexpr unsigned kMaxConnections = 200;
  static constexpr unsigned kMaxConnectionsPerAddress = 32;
  // While a request's header is awaited (a new connection, or a kept one
  // between requests) a silent peer is dropped this soon, so that idle or
  // half-sent connections cannot pile up.
  static constexpr unsigned kHeaderTimeoutSeconds = 10;

  HttpServer();   // Bonjour domain "local.", port 0, no name, no type
  ~HttpServer();  // stops
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  void setType(std::string type) { type_ = std::move(type); }  // Bonjour type; empty: not published
  void setName(std::string name) { name_ = std::move(name); }
  void setDomain(std::string domain) { domain_ = std::move(domain); }
  // 0 lets the system choose; port() then tells which.
  void setPort(uint16_t port) { port_ = port; }
  void setDocumentRoot(std::string path) { documentRoot_ = std::move(path); }
  // The bundle's "docroot" folder becomes the document root.
  void setupBuiltInDocroot();
  // Where upload temporary files go; it should be on the library's file
  // system. Files left there by an earlier run are removed at start.
  void setUploadsFolder(std::string path) { uploadsFolder_ = std::move(path); }
  void setHandler(std::shared_ptr<HttpHandler> handler) { handler_ = std::move(handler); }
  HttpHandler* handler() const { return handler_.get(); }
  // How long a silent peer may take over a request's header: by default
  // kHeaderTimeoutSeconds, at least a second (none would keep it for ever).
  // Read at start().
  void setHeaderTimeout(std::chrono::seconds timeout) { headerTimeout_ = timeout; }

  // Listens on every IPv4 interface and publishes the Bonjour service when a
  // type is set (a missing Bonjour daemon is logged once, never an error).
  // false and a reason (port taken...) when it cannot listen. Must run on
  // the main loop's thread.
  bool start(std::string* error = nullptr);
  // Withdraws the service, stops listening and ends every connection (an
  // upload in progress is dropped).
  void stop();
  bool isRunning() const { return daemon_ != nullptr; }
  // Whether the Bonjour service is established with the daemon.
  bool isPublished() const;
  uint16_t port() const { return port_; }
  // The first non-loopback IPv4 address in dotted form, nullopt when none.
  static std::optional<std::string> hostName();

 private:
  void drive();
  void scheduleDrive();
  void syncWatches();
  int handle(MHD_Connection* connection, const char* url, const char* method, const char* version,
             const char* uploadData, size_t* uploadDataSize, void** context);
  void answer(MHD_Connection* connection, HttpExchange& exchange);
  void postProgress(HttpExchange& exchange, bool force);
  // The host names a request may address the server by.
  std::vector<std::string> ownNames() const;
  unsigned headerTimeoutSeconds() const;

  std::string type_, name_, domain_ = "local.";
  uint16_t port_ = 0;
  std::string documentRoot_;
  std::string uploadsFolder_;
  std::shared_ptr<HttpHandler> handler_;
  std::chrono::seconds headerTimeout_{kHeaderTimeoutSeconds};

  MHD_Daemon* daemon_ = nullptr;
  struct Watch {
    base::FdWatch watch;
    unsigned events;
  };
  std::map<int, Watch> watches_;  // descriptor -> its watcher, as MHD last asked
  std::shared_ptr<base::Timer> timer_;
  bool driving_ = false;        // inside MHD_run: no nested run, no stop
  bool stopRequested_ = false;  // stop() came while driving
  std::string lastMessage_;     // MHD's last log line, for start's error
  std::unique_ptr<BonjourService> bonjour_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // for tasks posted to the loop
};

}  // namespace net
