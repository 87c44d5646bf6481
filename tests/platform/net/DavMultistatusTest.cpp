#include "platform/net/DavMultistatus.h"

#include <gtest/gtest.h>

namespace {

using net::directoryNames;
using net::parseMultistatus;

std::string response(const std::string& href, bool collection, const std::string& prefix = "D") {
  const std::string p = prefix.empty() ? "" : prefix + ":";
  return "<" + p + "response><" + p + "href>" + href + "</" + p + "href><" + p + "propstat><" + p + "prop><" + p +
         "resourcetype>" + (collection ? "<" + p + "collection/>" : "") + "</" + p + "resourcetype></" + p + "prop></" +
         p + "propstat></" + p + "response>";
}

std::string multistatus(const std::string& body, const std::string& prefix = "D") {
  const std::string p = prefix.empty() ? "" : prefix + ":";
  const std::string ns = prefix.empty() ? "xmlns" : "xmlns:" + prefix;
  return "<?xml version=\"1.0\"?><" + p + "multistatus " + ns + "=\"DAV:\">" + body + "</" + p + "multistatus>";
}

TEST(DavMultistatusTest, FolderNamesRelativeToTheRequest) {
  const std::string xml = multistatus(
      response("/media/", true) + response("/media/Films/", true) + response("/media/clip%20one.mp4", false) +
      response("/media/.hidden", false) + response("/media/.git/", true) +
      response("http://127.0.0.1:8000/media/%E4%B8%AD%E6%96%87.mkv", false) + response("/other/elsewhere.mp4", false) +
      response("/media/Films/deeper.mp4", false));
  auto entries = parseMultistatus(xml);
  ASSERT_TRUE(entries);
  EXPECT_EQ(entries->size(), 8u);
  const std::vector<std::string> expected{"Films/", "clip one.mp4", "中文.mkv"};
  EXPECT_EQ(directoryNames(*entries, "http://127.0.0.1:8000/media"), expected);
  EXPECT_EQ(directoryNames(*entries, "http://127.0.0.1:8000/media/"), expected);
  EXPECT_EQ(directoryNames(*entries, "http://127.0.0.1:8000/media/Films/"), std::vector<std::string>{"deeper.mp4"});
}

TEST(DavMultistatusTest, OnlyWellFormedDavDocumentsWithoutDtdAreRead) {
  struct Case {
    const char* name;
    std::string xml;
    bool readable;
    size_t entries;
  };
  const Case cases[] = {
      {"default namespace", multistatus(response("/a/b", false, ""), ""), true, 1},
      {"other prefix", multistatus(response("/a/", true, "x"), "x"), true, 1},
      {"empty listing", multistatus(""), true, 0},
      {"wrong namespace", "<D:multistatus xmlns:D=\"urn:not-dav\">" + response("/a", false) + "</D:multistatus>", false,
       0},
      {"no namespace", "<multistatus><response><href>/a</href></response></multistatus>", false, 0},
      {"truncated", multistatus(response("/a", false)).substr(0, 60), false, 0},
      {"html", "<html><body>Not Found</body></html>", false, 0},
      {"empty", "", false, 0},
      {"external entity",
       "<?xml version=\"1.0\"?><!DOCTYPE m [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
       "<D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>&x;</D:href></D:response></D:multistatus>",
       false, 0},
      {"entity expansion",
       "<?xml version=\"1.0\"?><!DOCTYPE m [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
       "<D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>&b;&b;&b;</D:href></D:response></D:multistatus>",
       false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto entries = parseMultistatus(c.xml);
    ASSERT_EQ(entries.has_value(), c.readable);
    if (entries) {
      EXPECT_EQ(entries->size(), c.entries);
    }
  }
}

TEST(DavMultistatusTest, AddressesAreEscapedOnlyInTheirPath) {
  const std::pair<std::string, std::string> cases[] = {
      {"http://h:8000/a b/c", "http://h:8000/a%20b/c"},
      {"https://h/中", "https://h/%E4%B8%AD"},
      {"http://h/100%/x?y#z", "http://h/100%25/x%3Fy%23z"},
      {"http://h", "http://h"},
      {"http://h/ok-._~!$&'()*+,;=:@/", "http://h/ok-._~!$&'()*+,;=:@/"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(net::escapedUrl(in), out) << in;
  EXPECT_EQ(net::urlPath("http://h:1/x/y?q"), "/x/y");
  EXPECT_EQ(net::urlPath("http://h"), "/");
  EXPECT_EQ(net::percentDecode("a%2Fb%zz%4"), "a/b%zz%4");
}

}  // namespace
