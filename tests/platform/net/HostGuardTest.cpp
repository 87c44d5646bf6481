#include "platform/net/HostGuard.h"

#include <gtest/gtest.h>

namespace {

using net::HostGuard;

const HostGuard kGuard(8080, "127.0.0.1", {"Box.local.", "localhost"});

TEST(HostGuardTest, HostMustNameThisServerWithItsPort) {
  struct Case {
    const char* host;
    bool accepted;
  } cases[] = {
      {"127.0.0.1:8080", true},
      {" 127.0.0.1:8080 ", true},
      {"box.local:8080", true},
      {"BOX.LOCAL.:8080", true},
      {"localhost:8080", true},
      {"127.0.0.1", false},
      {"127.0.0.1:", false},
      {"127.0.0.1:80", false},
      {"127.0.0.1:+8080", false},
      {"127.0.0.1:8080x", false},
      {"127.0.0.1:65536", false},
      {"127.0.0.1:08080", true},
      {":8080", false},
      {"", false},
      {"box.local.evil:8080", false},
      {"[::1]:8080", false},
      {"127.0.0.2:8080", false},
      {"evil.example:8080", false},
      {"127.1:8080", false},
  };
  for (const auto& c : cases) EXPECT_EQ(kGuard.acceptsHost(c.host), c.accepted) << c.host;
  // Port 80 may be left out.
  EXPECT_TRUE(HostGuard(80, "10.0.0.5", {}).acceptsHost("10.0.0.5"));
}

TEST(HostGuardTest, ChangesMustComeFromThisServersPages) {
  struct Case {
    const char* method;
    std::vector<std::pair<std::string, std::string>> fields;
    bool accepted;
  } cases[] = {
      {"GET", {{"origin", "http://evil.example"}}, true},  // reading changes nothing
      {"HEAD", {{"referer", "http://evil.example/"}}, true},
      {"POST", {}, true},
      {"POST", {{"origin", "http://127.0.0.1:8080"}}, true},
      {"POST", {{"origin", "HTTP://box.local:8080"}}, true},
      {"POST", {{"referer", "http://127.0.0.1:8080/index.html?x#y"}}, true},
      {"POST", {{"origin", "http://127.0.0.1:8080"}, {"referer", "http://evil.example/"}}, true},
      {"POST", {{"origin", "http://127.0.0.1:8080/"}}, false},  // an origin has no path
      {"POST", {{"origin", "null"}}, false},
      {"POST", {{"origin", "https://127.0.0.1:8080"}}, false},
      {"POST", {{"origin", "http://evil.example:8080"}}, false},
      {"POST", {{"referer", "http://127.0.0.1:8080@evil.example/"}}, false},
      {"POST", {{"referer", "http://evil.example/?http://127.0.0.1:8080"}}, false},
      {"DELETE", {{"origin", "http://evil.example"}}, false},
      {"OPTIONS", {{"origin", "http://evil.example"}}, false},
  };
  for (const auto& c : cases) {
    net::HttpRequest request;
    request.method = c.method;
    for (const auto& [k, v] : c.fields) request.headers.emplace(k, v);
    EXPECT_EQ(kGuard.acceptsSource(request), c.accepted)
        << c.method << " " << (c.fields.empty() ? "" : c.fields.front().second);
  }
}

}  // namespace
