#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "network/DocumentsFileDelegate.h"
#include "network/FileResourceHandler.h"
#include "platform/base/NotificationCenter.h"
#include "platform/base/RunLoop.h"
#include "platform/net/DocumentsFolder.h"
#include "platform/net/HttpServer.h"
#include "tests/support/Subprocess.h"
#include "tests/support/TempDir.h"

namespace testsupport {

// The upload server as the Wi-Fi screen runs it: an HTTP server on an
// ephemeral port of 127.0.0.1, the web file resource over a library root
// with hidden, locked and ordinary entries, and the run loop turned while a
// peer (curl, a browser) talks to it.
class WebServerFixture : public ::testing::Test {
 protected:
  struct Reply {
    int exit = -1;
    int status = 0;
    std::string headers;  // of the final answer
    std::string body;
    std::string verbose;  // curl's stderr
    std::optional<std::string> header(const std::string& name) const;
  };

  void SetUp() override;
  void TearDown() override;

  // Runs curl with args after the standard ones, turning the loop until it
  // ends; url paths are given whole ("/files").
  Reply curl(std::vector<std::string> args);
  std::string url(const std::string& path) const;
  // "Host: 127.0.0.1:<port>" and its CR LF: the server answers only
  // requests addressed to it.
  std::string hostField() const;
  // Sends raw bytes on a fresh connection, optionally closes at once, and
  // reads until the server closes or a whole header arrived.
  std::string raw(const std::string& bytes, bool closeAfterSend = false);

  // Turns the loop until done holds, at most limit.
  bool turnUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(60));
  size_t uploadsLeft() const;
  // Whether two files hold the same bytes, read in blocks (large files).
  static bool sameFile(const std::string& a, const std::string& b);
  std::string doc(const std::string& name) const { return docs + "/" + name; }

  base::RunLoop loop;
  TempDir tmp;
  std::string docs, uploads, docroot;
  std::shared_ptr<net::DocumentsFolder> documents;
  std::unique_ptr<DocumentsFileDelegate> delegate;
  std::shared_ptr<FileResourceHandler> handler;
  net::HttpServer server;
  std::vector<std::string> progress;  // "UploadingProgress" objects, in order
  std::vector<std::string> started;   // "UploadingStarted" objects
  std::string aFile;                  // the bytes of docs/a.mp4
};

}  // namespace testsupport
