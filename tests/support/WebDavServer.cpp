/*
 * Runs nginx with its WebDAV extension module as a foreground child serving root() behind Basic
 * authentication, with the password hashed by openssl into an htpasswd file. nginx cannot report a
 * port it chose, so the constructor picks a free port itself and makes up to five attempts. Each
 * attempt writes a fresh configuration and waits until the port accepts connections or nginx
 * exits. Every file nginx writes, including the log read by accessLog(), lives in the work folder.
 */
#include "tests/support/WebDavServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

namespace testsupport {

namespace {

constexpr const char* kModule = "/usr/lib/nginx/modules/ngx_http_dav_ext_module.so";

// A port no one listens on now. nginx cannot report a port of its own
// choosing, so a taken port is retried with another.
int freePort() {
  // Binds port 0 to learn a free port, then closes the socket. Another process may take the port
  // before nginx binds it, which the retries in the constructor allow for.
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int port = 0;
  socklen_t len = sizeof addr;
  if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    port = ntohs(addr.sin_port);
  if (fd >= 0) close(fd);
  return port;
}

// Answers whether a TCP connect to the loopback port succeeds, the sign that nginx is listening.
bool accepts(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  const bool ok = fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  if (fd >= 0) close(fd);
  return ok;
}

}  // namespace

WebDavServer::WebDavServer(std::string user, const std::string& password) {
  if (access("/usr/sbin/nginx", X_OK) != 0 || access(kModule, R_OK) != 0) {
    error_ = "nginx or its WebDAV module is not installed";
    return;
  }
  mkdir(root().c_str(), 0755);
  // This folder holds the temporary paths that the configuration names for request bodies and
  // proxied data.
  mkdir(work_.file("tmp").c_str(), 0700);
  std::string hash, err;
  // apr1 is a salted MD5 format that nginx's auth_basic reads from a password file.
  if (Subprocess::run({"openssl", "passwd", "-apr1", password}, &hash, &err) != 0) {
    error_ = "openssl passwd failed: " + err;
    return;
  }
  writeFile(work_.file("htpasswd"), user + ":" + hash);
  // The loop stops once started() answers true, after at most five attempts, each on a newly
  // chosen port.
  for (int attempt = 0; attempt < 5 && !started(); ++attempt) tryStart(freePort());
}

bool WebDavServer::tryStart(int port) {
  const std::string w = work_.path();
  // daemon off and master_process off keep nginx as the very process Subprocess spawned, so wait()
  // sees it end and a kill stops it. The brief format logs status, method and URI per request.
  const std::string conf = "load_module " + std::string(kModule) +
                           ";\n"
                           "daemon off;\nmaster_process off;\nworker_processes 1;\n"
                           "pid " +
                           w + "/nginx.pid;\nerror_log " + w +
                           "/error.log;\n"
                           "events { worker_connections 64; }\n"
                           "http {\n"
                           "  log_format brief '$status $request_method $request_uri';\n"
                           "  access_log " +
                           w +
                           "/access.log brief;\n"
                           "  client_body_temp_path " +
                           w +
                           "/tmp/body;\n"
                           "  proxy_temp_path " +
                           w +
                           "/tmp/proxy;\n"
                           "  fastcgi_temp_path " +
                           w +
                           "/tmp/fastcgi;\n"
                           "  uwsgi_temp_path " +
                           w +
                           "/tmp/uwsgi;\n"
                           "  scgi_temp_path " +
                           w +
                           "/tmp/scgi;\n"
                           "  server {\n"
                           "    listen 127.0.0.1:" +
                           std::to_string(port) +
                           ";\n"
                           "    root " +
                           root() +
                           ";\n"
                           "    location / {\n"
                           "      auth_basic \"files\";\n"
                           "      auth_basic_user_file " +
                           w +
                           "/htpasswd;\n"
                           "      dav_ext_methods PROPFIND OPTIONS;\n"
                           "    }\n"
                           "  }\n"
                           "}\n";
  writeFile(work_.file("nginx.conf"), conf);
  // -p makes the work folder nginx's prefix, and -e sends errors to the same log even before the
  // configuration is read.
  nginx_ = std::make_unique<Subprocess>(
      std::vector<std::string>{"/usr/sbin/nginx", "-p", w, "-e", w + "/error.log", "-c", work_.file("nginx.conf")});
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < limit) {
    // A status from wait() means nginx exited, for example over a taken port. Its log and standard
    // error are kept in error_ before the next attempt.
    if (nginx_->wait(std::chrono::milliseconds(20))) {
      error_ = "nginx ended: " + readFile(work_.file("error.log")) + nginx_->err();
      nginx_.reset();
      return false;
    }
    if (accepts(port)) {
      port_ = port;
      return true;
    }
  }
  error_ = "nginx did not listen in time";
  nginx_.reset();
  return false;
}

// Resetting nginx_ in the body kills the child before the members, work_ among them, are
// destroyed.
WebDavServer::~WebDavServer() { nginx_.reset(); }

std::string WebDavServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::string WebDavServer::accessLog() const { return readFile(work_.file("access.log")); }

}  // namespace testsupport
