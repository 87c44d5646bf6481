#include "tests/network/WebServerFixture.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

#include "platform/base/FileManager.h"
#include "platform/base/UniqueFd.h"

namespace testsupport {

void WebServerFixture::SetUp() {
  loop.makeMain();
  docs = tmp.file("Documents");
  uploads = tmp.file("Uploads");
  docroot = tmp.file("docroot");
  ::mkdir(docs.c_str(), 0755);
  ::mkdir(docroot.c_str(), 0755);
  ::mkdir(tmp.file("outside").c_str(), 0755);
  writeFile(tmp.file("outside/secret.txt"), "secret");
  writeFile(docroot + "/index.html", "<html>page</html>");
  for (int i = 0; i < 1000; ++i) aFile += static_cast<char>('A' + (i * 7) % 26);
  writeFile(doc("a.mp4"), aFile);
  writeFile(doc("a b.mp4"), "spaced");
  writeFile(doc("it's.mp4"), "quote");
  writeFile(doc("empty.mp4"), "");
  writeFile(doc("record"), "records");
  writeFile(doc(".hidden"), "dot");
  ::mkdir(doc("sub").c_str(), 0755);
  writeFile(doc("sub/b.mkv"), "bee");
  ::mkdir(doc("Locked").c_str(), 0755);
  writeFile(doc("Locked/c.mp4"), "locked");
  ::symlink(tmp.file("outside").c_str(), doc("escape").c_str());

  net::DocumentsFolder::Policy policy;
  policy.isHiddenName = [](std::string_view n) { return n == "record" || n == "savedstream"; };
  policy.isLocked = [this](const std::string& p) { return p == docs + "/Locked"; };
  documents = std::make_shared<net::DocumentsFolder>(docs, uploads, policy);
  delegate = std::make_unique<DocumentsFileDelegate>(documents);
  handler = std::make_shared<FileResourceHandler>(delegate.get());

  server.setPort(0);
  server.setDocumentRoot(docroot);
  server.setUploadsFolder(uploads);
  server.setHandler(handler);
  std::string error;
  ASSERT_TRUE(server.start(&error)) << error;
  ASSERT_NE(server.port(), 0);

  auto& center = base::NotificationCenter::defaultCenter();
  center.addObserver(this, "UploadingProgress", [this](const base::Notification& n) {
    if (auto* s = n.objectAs<std::string>()) progress.push_back(*s);
  });
  center.addObserver(this, "UploadingStarted", [this](const base::Notification& n) {
    if (auto* s = n.objectAs<std::string>()) started.push_back(*s);
  });
}

void WebServerFixture::TearDown() {
  base::NotificationCenter::defaultCenter().removeObserver(this);
  server.stop();
}

std::string WebServerFixture::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(server.port()) + path;
}

std::string WebServerFixture::hostField() const { return "Host: 127.0.0.1:" + std::to_string(server.port()) + "\r\n"; }

bool WebServerFixture::turnUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
  return loop.runUntil(done, limit);
}

std::optional<std::string> WebServerFixture::Reply::header(const std::string& name) const {
  size_t pos = 0;
  while (pos < headers.size()) {
    size_t end = headers.find("\r\n", pos);
    if (end == std::string::npos) end = headers.size();
    const std::string line = headers.substr(pos, end - pos);
    const size_t colon = line.find(':');
    if (colon != std::string::npos && strcasecmp(line.substr(0, colon).c_str(), name.c_str()) == 0) {
      size_t v = colon + 1;
      while (v < line.size() && line[v] == ' ') ++v;
      return line.substr(v);
    }
    pos = end + 2;
  }
  return std::nullopt;
}

WebServerFixture::Reply WebServerFixture::curl(std::vector<std::string> args) {
  const std::string headerFile = tmp.file("curl-headers"), bodyFile = tmp.file("curl-body");
  ::unlink(headerFile.c_str());
  ::unlink(bodyFile.c_str());
  std::vector<std::string> argv = {"curl", "-sS", "--max-time", "120", "-D", headerFile, "-o", bodyFile};
  argv.insert(argv.end(), args.begin(), args.end());
  Subprocess child(argv);
  Reply reply;
  std::optional<int> status;
  EXPECT_TRUE(turnUntil([&] { return (status = child.wait(std::chrono::milliseconds(0))).has_value(); },
                        std::chrono::seconds(150)))
      << "curl did not finish";
  reply.exit = status.value_or(-1);
  reply.verbose = child.err();
  reply.body = readFile(bodyFile);
  // The last header block is the final answer (after any 100 Continue).
  const std::string all = readFile(headerFile);
  const size_t last = all.rfind("HTTP/1.");
  reply.headers = last == std::string::npos ? all : all.substr(last);
  if (reply.headers.size() > 12) reply.status = std::atoi(reply.headers.substr(9, 3).c_str());
  return reply;
}

std::string WebServerFixture::raw(const std::string& bytes, bool closeAfterSend) {
  base::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(server.port());
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::fcntl(fd.get(), F_SETFL, O_NONBLOCK);
  size_t sent = 0;
  std::string got;
  bool closed = false;
  turnUntil([&] {
    while (sent < bytes.size()) {
      const ssize_t n = ::send(fd.get(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
    return sent == bytes.size();
  });
  if (closeAfterSend) return {};
  turnUntil([&] {
    char buf[4096];
    const ssize_t n = ::recv(fd.get(), buf, sizeof buf, 0);
    if (n > 0) got.append(buf, static_cast<size_t>(n));
    if (n == 0) closed = true;
    return closed || got.find("\r\n\r\n") != std::string::npos;
  });
  return got;
}

size_t WebServerFixture::uploadsLeft() const {
  auto names = base::FileManager::defaultManager().contentsOfDirectory(uploads);
  return names ? names->size() : 0;
}

}  // namespace testsupport

namespace testsupport {

bool WebServerFixture::sameFile(const std::string& a, const std::string& b) {
  base::UniqueFd fa(::open(a.c_str(), O_RDONLY | O_CLOEXEC)), fb(::open(b.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fa || !fb) return false;
  std::vector<char> ba(1 << 20), bb(1 << 20);
  while (true) {
    const ssize_t na = ::read(fa.get(), ba.data(), ba.size());
    ssize_t nb = 0;
    while (nb < na) {
      const ssize_t n = ::read(fb.get(), bb.data() + nb, static_cast<size_t>(na - nb));
      if (n <= 0) break;
      nb += n;
    }
    if (na != nb || na < 0) return false;
    if (na == 0) return ::read(fb.get(), bb.data(), 1) == 0;
    if (std::memcmp(ba.data(), bb.data(), static_cast<size_t>(na)) != 0) return false;
  }
}

}  // namespace testsupport
