#include "tests/support/SelfSignedHttpsServer.h"

#include <chrono>

namespace testsupport {
namespace {

constexpr char kServeScript[] = R"(import http.server, os, ssl, sys
keys, folder = sys.argv[1], sys.argv[2]
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(os.path.join(keys, "cert.pem"), os.path.join(keys, "key.pem"))
os.chdir(folder)
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), http.server.SimpleHTTPRequestHandler)
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
)";

}  // namespace

SelfSignedHttpsServer::SelfSignedHttpsServer(std::string folder) {
  // A nonzero status from openssl returns here with port_ at 0, and openssl's standard error is
  // left in error_.
  if (Subprocess::run(
          {"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", keys_.file("key.pem"), "-out",
           keys_.file("cert.pem"), "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-days", "1"},
          nullptr, &error_) != 0)
    return;
  writeFile(keys_.file("serve.py"), kServeScript);
  server_ = std::make_unique<Subprocess>(
      std::vector<std::string>{"python3", keys_.file("serve.py"), keys_.path(), std::move(folder)});
  // The script prints its port once it listens. A loaded machine can take
  // many seconds to start Python with its TLS module; the wait is bounded.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // The loop also stops when the child exits, because wait() then returns a status. A script that
  // fails at once is therefore reported without waiting the full minute.
  while (port_ == 0 && std::chrono::steady_clock::now() < limit && !server_->wait(std::chrono::milliseconds(50))) {
    const std::string out = server_->out();
    // stoi reads the leading digits of the output, which are the port the script printed.
    if (out.find('\n') != std::string::npos) port_ = std::stoi(out);
  }
  if (port_ == 0) error_ = "the server did not start: " + server_->err();
}

std::string SelfSignedHttpsServer::url(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(port_) + path;
}

}  // namespace testsupport
