/*
 * Tests for ResourceObject: an empty record's defaults, the list image and the video flag chosen
 * by type, and removal of a trailing "#forsys" marker from the address.
 */
#include <gtest/gtest.h>

#include "media/ResourceObject.h"

namespace {

TEST(ResourceObjectTest, PlainRecordIsEmptyAndUnclassified) {
  ResourceObject r;
  EXPECT_FALSE(r.resourceName());
  EXPECT_FALSE(r.resourceAddress());
  EXPECT_FALSE(r.resourceCountry());
  EXPECT_FALSE(r.resourceGroup());
  EXPECT_EQ(r.rscType(), 0);
  EXPECT_FALSE(r.faved());
  EXPECT_EQ(r.index(), 0);
  EXPECT_FALSE(r.takeSystemPlayerMarker()) << "no address, no marker";
}

TEST(ResourceObjectTest, ListImageAndDisplayFollowTheKind) {
  struct Case {
    int type;
    std::optional<std::string> image;
    bool video;
  };
  const Case cases[] = {{0, "text_lock.png", false}, {1, "text_lock.png", true}, {2, "text-lock.png", false},
                        {3, "text-lock.png", false}, {4, std::nullopt, true},    {-1, std::nullopt, false}};
  for (const Case& c : cases) {
    auto r = ResourceObject::init_withAddress_withGroup_withType("n", "http://h/s", "g", c.type);
    EXPECT_EQ(r->getImageForListView(), c.image) << c.type;
    EXPECT_EQ(ResourceObject::showsVideo(r->rscType()), c.video) << c.type;
    EXPECT_EQ(*r->resourceGroup(), "g");
  }
}

TEST(ResourceObjectTest, OnlyATrailingMarkerIsTaken) {
  struct Case {
    const char* address;
    bool marked;
    const char* after;
  };
  // The marker is taken only when it ends the address, and taking it removes it. Alone it leaves
  // an empty address, and "#forsy" or a marker in the middle changes nothing.
  const Case cases[] = {{"http://h/a.mp4#forsys", true, "http://h/a.mp4"},
                        {"http://h/a#forsys.mp4", false, "http://h/a#forsys.mp4"},
                        {"#forsys", true, ""},
                        {"http://h/a.mp4#forsy", false, "http://h/a.mp4#forsy"}};
  for (const Case& c : cases) {
    ResourceObject r;
    r.setResourceAddress(std::string(c.address));
    EXPECT_EQ(r.takeSystemPlayerMarker(), c.marked) << c.address;
    EXPECT_EQ(*r.resourceAddress(), c.after);
  }
}

}  // namespace
