#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>

#include "platform/base/UniqueFd.h"
#include "platform/net/InterfaceAddress.h"
#include "tests/network/WebServerFixture.h"

namespace {

using testsupport::readFile;
using testsupport::writeFile;

// The upload server against clients and web pages that mean harm: other
// sites' pages, names made to point at it, floods of connections, requests
// for thousands of ranges.
class HostileClientTest : public testsupport::WebServerFixture {
 protected:
  std::string port() const { return std::to_string(server.port()); }
  static std::string hostName() {
    char name[256] = {};
    ::gethostname(name, sizeof name - 1);
    const std::string text = name;
    return text.substr(0, text.find('.'));
  }
  bool exists(const std::string& path) const { return ::access(path.c_str(), F_OK) == 0; }
};

TEST_F(HostileClientTest, OnlyRequestsAddressedToTheServerAreAnswered) {
  struct Case {
    std::string host;
    int status;
  } cases[] = {
      {"127.0.0.1:" + port(), 200},
      {"LocalHost:" + port(), 200},
      {hostName() + ".local:" + port(), 200},
      {hostName() + ".LOCAL.:" + port(), 200},
      {"evil.example:" + port(), 403},  // a name made to point here
      {"127.0.0.1.evil.example:" + port(), 403},
      {"127.0.0.1", 403},  // no port is port 80
      {"127.0.0.1:1", 403},
      {"127.0.0.1:" + port() + "0", 403},
      {"[::1]:" + port(), 403},
      {"127.0.0.1:" + port() + "@evil.example", 403},
  };
  for (const auto& c : cases) {
    for (const char* path : {"/files", "/files/a.mp4", "/"}) {
      const auto r = curl({"-H", "Host: " + c.host, url(path)});
      EXPECT_EQ(r.status, c.status) << c.host << " " << path;
      if (c.status == 403) {
        EXPECT_EQ(r.body.find("a.mp4"), std::string::npos) << c.host;
      }
    }
  }
  // The address the Wi-Fi screen shows names the server too (asked for over
  // loopback: no packet leaves the machine).
  if (const auto shown = net::InterfaceAddress::firstNonLoopbackIPv4()) {
    EXPECT_EQ(curl({"-H", "Host: " + *shown + ":" + port(), url("/files")}).status, 200) << *shown;
    EXPECT_EQ(curl({"-H", "Host: " + *shown + ":" + port(), "-H", "Origin: http://" + *shown + ":" + port(), "-d",
                    "_method=delete", url("/files/empty.mp4")})
                  .status,
              302)
        << *shown;
  }
  // Another loopback address of this machine, as the client used it.
  const auto other = curl({"http://127.0.0.2:" + port() + "/files"});
  EXPECT_EQ(other.status, 200) << other.verbose;
  EXPECT_EQ(curl({"-H", "Host: evil.example:" + port(), "-d", "_method=delete", url("/files/a.mp4")}).status, 403);
  EXPECT_TRUE(exists(doc("a.mp4")));
}

TEST_F(HostileClientTest, ChangesSentFromOtherSitesAreRefused) {
  const std::string self = "http://127.0.0.1:" + port();
  struct Case {
    std::vector<std::string> fields;
    int status;
  } cases[] = {
      {{"Origin: http://evil.example"}, 403},
      {{"Origin: null"}, 403},
      {{"Origin: http://127.0.0.1:" + std::to_string(server.port() + 1)}, 403},
      {{"Origin: https://127.0.0.1:" + port()}, 403},
      {{"Origin: http://evil.example:" + port()}, 403},
      {{"Referer: http://evil.example/page.html"}, 403},
      {{"Referer: http://127.0.0.1:" + port() + "@evil.example/"}, 403},
      {{"Origin: " + self, "Referer: http://evil.example/"}, 302},  // the Origin says it
      {{"Origin: " + self}, 302},
      {{"Origin: http://" + hostName() + ".local:" + port()}, 302},
      {{"Referer: " + self + "/"}, 302},
      {{}, 302},  // not a web page: curl, scripts
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string name = "victim" + std::to_string(n++) + ".mp4";
    writeFile(doc(name), "v");
    std::vector<std::string> args = {"-d", "_method=delete"};
    for (const auto& f : c.fields) args.insert(args.end(), {"-H", f});
    args.push_back(url("/files/" + name));
    EXPECT_EQ(curl(args).status, c.status) << (c.fields.empty() ? "none" : c.fields.front());
    EXPECT_EQ(exists(doc(name)), c.status == 403) << name;
  }
  // An upload from another site stores nothing and never starts.
  writeFile(tmp.file("evil.mp4"), "evil");
  const auto r = curl({"-H", "Origin: http://evil.example", "-F", "newfile=@" + tmp.file("evil.mp4"), url("/files")});
  EXPECT_EQ(r.status, 403);
  EXPECT_FALSE(exists(doc("evil.mp4")));
  EXPECT_TRUE(started.empty());
  EXPECT_EQ(uploadsLeft(), 0u);
  // Reading is no change: the browser keeps the answer from the other page.
  EXPECT_EQ(curl({"-H", "Origin: http://evil.example", url("/files")}).status, 200);
}

TEST_F(HostileClientTest, ThousandsOfRangesGetTheWholeFile) {
  std::string bytes;
  for (int i = 0; i < 40000; ++i) bytes += static_cast<char>('a' + i % 26);
  writeFile(doc("long.bin"), bytes);
  auto request = [&](int count) {
    std::string ranges;
    for (int i = 0; i < count; ++i) ranges += (i ? "," : "") + std::to_string(2 * i) + "-" + std::to_string(2 * i);
    return raw("GET /files/long.bin HTTP/1.1\r\n" + hostField() + "Range: bytes=" + ranges + "\r\n\r\n");
  };
  const std::string many = request(16000);
  EXPECT_EQ(many.substr(0, 12), "HTTP/1.1 200") << many.substr(0, 200);
  EXPECT_NE(many.find("Content-Length: 40000\r\n"), std::string::npos) << many.substr(0, 400);
  // Up to the limit each range is its own part, in order.
  const auto few = curl({"-r",
                         [] {
                           std::string r;
                           for (int i = 0; i < 100; ++i)
                             r += (i ? "," : "") + std::to_string(3 * i) + "-" + std::to_string(3 * i + 1);
                           return r;
                         }(),
                         url("/files/long.bin")});
  EXPECT_EQ(few.status, 206);
  size_t parts = 0, at = 0;
  for (int i = 0; i < 100; ++i) {
    const std::string part = "Content-Range: bytes " + std::to_string(3 * i) + "-" + std::to_string(3 * i + 1) +
                             "/40000\r\n\r\n" + bytes.substr(3 * i, 2);
    at = few.body.find(part, at);
    if (at == std::string::npos) break;
    ++parts;
  }
  EXPECT_EQ(parts, 100u);
}

double mainThreadCpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_THREAD, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Sets the soft descriptor limit for as long as it lives.
class DescriptorLimit {
 public:
  explicit DescriptorLimit(rlim_t soft) {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit lowered = saved_;
    lowered.rlim_cur = std::min(soft, saved_.rlim_max);
    ::setrlimit(RLIMIT_NOFILE, &lowered);
  }
  ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
  DescriptorLimit(const DescriptorLimit&) = delete;
  DescriptorLimit& operator=(const DescriptorLimit&) = delete;

 private:
  rlimit saved_{};
};

TEST_F(HostileClientTest, HalfOpenConnectionsFromOneAddressLockNobodyElseOut) {
  const DescriptorLimit usual(1024);  // the common default, where running out hurts the whole program
  testsupport::Subprocess holder(
      {"python3", PETREL_TEST_SOURCE_DIR "/half_open_holder.py", "--port", port(), "--count", "1100", "--hold", "30"});
  ASSERT_TRUE(turnUntil([&] { return holder.out().find("held") != std::string::npos; }, std::chrono::seconds(60)))
      << holder.err();
  // One address keeps only a few connections.
  EXPECT_LE(std::stoul(holder.out().substr(5)), net::HttpServer::kMaxConnectionsPerAddress) << holder.out();

  // The loop rests while they hang: no turn spent on them beyond their own.
  const double before = mainThreadCpuSeconds();
  loop.runFor(std::chrono::seconds(2));
  EXPECT_LT(mainThreadCpuSeconds() - before, 0.5);

  // A client from another address is served at once.
  const auto r = curl({"--max-time", "5", "--interface", "127.0.0.2", url("/files")});
  EXPECT_EQ(r.status, 200) << r.verbose;
  EXPECT_NE(r.body.find("a.mp4"), std::string::npos);
  holder.signal(SIGTERM);
}

TEST_F(HostileClientTest, AnUnfinishedHeaderIsDroppedSoon) {
  // A shorter wait than the program's kHeaderTimeoutSeconds: the same drop, sooner.
  constexpr std::chrono::seconds kTimeout(1);
  server.stop();
  server.setHeaderTimeout(kTimeout);
  ASSERT_TRUE(server.start());
  base::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(server.port());
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  const std::string partial = "GET /files HTTP/1.1\r\n" + hostField();
  ASSERT_EQ(::send(fd.get(), partial.data(), partial.size(), MSG_NOSIGNAL), static_cast<ssize_t>(partial.size()));
  ::fcntl(fd.get(), F_SETFL, O_NONBLOCK);
  const auto start = std::chrono::steady_clock::now();
  bool closed = false;
  turnUntil(
      [&] {
        char c;
        const ssize_t n = ::recv(fd.get(), &c, 1, 0);
        closed = n == 0 || (n < 0 && errno != EAGAIN);
        return closed;
      },
      kTimeout + std::chrono::seconds(20));
  EXPECT_TRUE(closed);
  EXPECT_LT(std::chrono::steady_clock::now() - start, kTimeout + std::chrono::seconds(5));
}

}  // namespace
