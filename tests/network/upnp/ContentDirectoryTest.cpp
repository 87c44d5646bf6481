#include <gtest/gtest.h>

#include <memory>

#include "platform/upnp/ContentDirectory.h"
#include "tests/support/SilentServer.h"
#include "tests/network/upnp/ContentDirectoryStub.h"

namespace {

using upnp::ContentDirectory;
using upnp::MediaObject;

class ContentDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(stub_.started()) << stub_.error(); }
  ContentDirectory directory() const { return ContentDirectory(stub_.controlURL()); }
  static std::vector<std::string> titles(const std::vector<std::shared_ptr<MediaObject>>& objects) {
    std::vector<std::string> out;
    for (const auto& o : objects) out.push_back(o->title);
    return out;
  }

  upnptest::ContentDirectoryStub stub_;
};

TEST_F(ContentDirectoryTest, ChildrenArePagedUntilTotalMatches) {
  const auto first = directory().Browse("paged", "BrowseDirectChildren", "*", "0", "0", "+dc:title");
  ASSERT_TRUE(first.ok);
  EXPECT_EQ(first.NumberReturned, "2");
  EXPECT_EQ(first.TotalMatches, "5");
  EXPECT_EQ(first.UpdateID, "7");
  std::vector<std::shared_ptr<MediaObject>> children;
  ASSERT_TRUE(directory().browseChildren("paged", "+dc:title", children));
  EXPECT_EQ(titles(children), (std::vector<std::string>{"Part 0", "Part 1", "Part 2", "Part 3", "Part 4"}));
}

TEST_F(ContentDirectoryTest, ObjectIdsTravelEscaped) {
  for (const std::string id : {"64$0$1", "a<b>&c", "\"quoted\" 'single'", "</ObjectID><ObjectID>0", "日本"}) {
    std::vector<std::shared_ptr<MediaObject>> children;
    ASSERT_TRUE(directory().browseChildren(id, "+dc:title", children)) << id;
    EXPECT_EQ(titles(children), std::vector<std::string>{id});
  }
}

TEST_F(ContentDirectoryTest, FailuresLeaveTheResultEmpty) {
  std::vector<std::shared_ptr<MediaObject>> children;
  EXPECT_FALSE(directory().browseChildren("fault", "+dc:title", children));
  EXPECT_TRUE(children.empty());
  const auto fault = directory().Browse("fault", "BrowseDirectChildren", "*", "0", "0", "");
  EXPECT_FALSE(fault.ok);
  EXPECT_EQ(fault.Result, "");
  EXPECT_EQ(fault.TotalMatches, "");
  // A server that takes the request and never answers is given up on.
  testsupport::SilentServer silent;
  const auto hung = ContentDirectory(silent.url("/ctl"), std::chrono::milliseconds(300))
                        .Browse("0", "BrowseDirectChildren", "*", "0", "0", "");
  EXPECT_FALSE(hung.ok);
  EXPECT_EQ(hung.Result, "");
}

}  // namespace
