// What the FTP server makes of a client's paths and data addresses: every
// form that climbs out of the root or wraps a number is refused.
#include <gtest/gtest.h>

#include "platform/net/FtpFileSystem.h"
#include "platform/net/FtpHostPort.h"

namespace {

TEST(FtpVirtualPath, FoldsDotsAndRefusesClimbingAboveTheRoot) {
  struct Case {
    const char* cwd;
    const char* arg;
    std::optional<std::string> expected;
  };
  // Empty arguments keep the cwd, absolute ones drop it, "." and doubled slashes vanish, and ".."
  // pops one level; e.g. "/Movies" + "x/../../.." goes to /Movies/x, /Movies, /, and then above
  // the root, so it is refused. "..." and names with spaces are ordinary names.
  const Case cases[] = {
      {"/", "", "/"},
      {"/Movies", "", "/Movies"},
      {"/Movies", "a.mp4", "/Movies/a.mp4"},
      {"/Movies", "/a.mp4", "/a.mp4"},
      {"/Movies", "../b.mp4", "/b.mp4"},
      {"/Movies", "./x//y/./", "/Movies/x/y"},
      {"/", "..", std::nullopt},
      {"/", "/..", std::nullopt},
      {"/Movies", "../../etc/passwd", std::nullopt},
      {"/Movies", "x/../../..", std::nullopt},
      {"/", "...", "/..."},
      {"/", "a b/ c ", "/a b/ c "},
  };
  for (const Case& c : cases)
    EXPECT_EQ(net::FtpFileSystem::virtualPath(c.cwd, c.arg), c.expected) << c.cwd << " + " << c.arg;
  // A NUL byte inside the argument is refused; passing the length 3 keeps the string from ending
  // at the NUL.
  EXPECT_EQ(net::FtpFileSystem::virtualPath("/", std::string("a\0b", 3)), std::nullopt);
}

TEST(FtpHostPort, ParsesTheThreeAddressFormsAndRefusesOutOfRange) {
  auto port = net::FtpHostPort::parsePort("127,0,0,1,39,16");
  ASSERT_TRUE(port);
  EXPECT_EQ(port->dotted(), "127.0.0.1");
  // The last two fields are the port's high and low bytes: 39 * 256 + 16 = 10000.
  EXPECT_EQ(port->port, 39 * 256 + 16);
  EXPECT_EQ(port->pasvText(), "127,0,0,1,39,16");
  // Protocol 1 is IPv4, followed by the address and the port, each closed by a bar.
  auto eprt = net::FtpHostPort::parseEprt("|1|192.168.1.9|50000|");
  ASSERT_TRUE(eprt);
  EXPECT_EQ(eprt->dotted(), "192.168.1.9");
  EXPECT_EQ(eprt->port, 50000);
  // The fields are family 4, address length 4, four address bytes, port length 2 and two port
  // bytes, so the port is 4 * 256 + 1 = 1025.
  auto lprt = net::FtpHostPort::parseLprt("4,4,10,0,0,2,2,4,1");
  ASSERT_TRUE(lprt);
  EXPECT_EQ(lprt->dotted(), "10.0.0.2");
  EXPECT_EQ(lprt->port, 1025);

  // Refused: a byte of 256, five or seven fields, a negative or non-numeric field, an empty line,
  // an empty field, and 4294967297, which is 2^32 + 1 and would wrap to 1 in 32 bits.
  for (const char* bad : {"127,0,0,1,256,1", "127,0,0,1,1", "127,0,0,1,1,1,1", "-1,0,0,1,1,1", "a,b,c,d,e,f", "",
                          "127,0,0,1,,1", "4294967297,0,0,1,1,1"})
    EXPECT_FALSE(net::FtpHostPort::parsePort(bad)) << bad;
  // Refused: protocol 2, ports 0 and 65536, an octet of 256, a missing or misplaced bar, a host
  // name, and a non-numeric port.
  for (const char* bad : {"|2|::1|5000|", "|1|127.0.0.1|0|", "|1|127.0.0.1|65536|", "|1|127.0.0.256|5000|",
                          "|1|127.0.0.1|5000", "1|127.0.0.1|5000|1", "|1|localhost|5000|", "|1|127.0.0.1|50x|"})
    EXPECT_FALSE(net::FtpHostPort::parseEprt(bad)) << bad;
  // Refused: family 6 with a 16-byte address, and an extra field after the port.
  for (const char* bad : {"6,16,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,1,2,4,1", "4,4,10,0,0,2,3,4,1,1"})
    EXPECT_FALSE(net::FtpHostPort::parseLprt(bad)) << bad;
}

}  // namespace
