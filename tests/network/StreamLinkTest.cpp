// What a followed address on the stream site means: site pages and the
// list type they carry, stream links decoded into records, and links whose
// escapes do not decode.
#include "network/StreamLink.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "media/ResourceObject.h"

namespace {

TEST(StreamLinkTest, SitePagesSetTheListTypeAndStreamLinksDecodeIntoRecords) {
  struct Row {
    const char* url;
    int listTypeBefore;
    bool sitePage;
    int listTypeAfter;  // site pages
    std::optional<std::string> name;
    const char* address;  // nullptr: refused
    int kind;
  };
  const Row rows[] = {
      // Site pages.
      {"http://h/wapstream.aspx?v=1.70&app=0", 0, true, 0, {}, nullptr, 0},
      {"http://h/wapstream.aspx?v=1.70&app=0", 2, true, 2, {}, nullptr, 0},  // no "t=": kept
      {"http://h/list.aspx?t=1&g=5", 0, true, 1, {}, nullptr, 0},
      {"http://h/list.aspx?cat=2", 0, true, 2, {}, nullptr, 0},  // the "t=" inside "cat="
      {"http://h/list.aspx?t=x", 1, true, 0, {}, nullptr, 0},
      {"http://h/list.aspx?t=", 1, true, 0, {}, nullptr, 0},
      {"http://h/live.aspx.m3u8#News", 0, true, 0, {}, nullptr, 0},  // "aspx" in a stream link loads it
      // Stream links, the kind from the list type.
      {"rtsp://s/live#News", 2, false, 0, "News", "rtsp://s/live", ResourceObject::kVideoStream},
      {"mms://s/a#forsys#News", 1, false, 0, "News", "mms://s/a#forsys", ResourceObject::kRadioStream},
      {"mms://s/a#News#forsys", 0, false, 0, "News", "mms://s/a#forsys", ResourceObject::kMusicRadioStream},
      {"mms://s/a#forsys", 0, false, 0, std::nullopt, "mms://s/a#forsys", ResourceObject::kMusicRadioStream},
      {"mms://s/a", 7, false, 0, std::nullopt, "mms://s/a", ResourceObject::kUnclassified},
      {"http://s/a.m3u8#My%20News", 2, false, 0, "My News", "http://s/a.m3u8", ResourceObject::kVideoStream},
      {"http://s/a.m3u8#My+News", 2, false, 0, "My News", "http://s/a.m3u8", ResourceObject::kVideoStream},
      {"http://s/%E4%B8%AD.m3u8#%E4%B8%AD%E6%96%87", 2, false, 0, "中文", "http://s/中.m3u8",
       ResourceObject::kVideoStream},
      {"http://u:p@s/a.ts#TV", 2, false, 0, "TV", "http://u:p@s/a.ts", ResourceObject::kVideoStream},
      // Escapes that do not decode are refused, never played as what is left.
      {"http://s/a%FF.ts#Bad", 2, false, 0, {}, nullptr, 0},
      {"http://s/a%C0%AF.ts", 2, false, 0, {}, nullptr, 0},  // overlong
      {"http://s/a%zz.ts", 2, false, 0, {}, nullptr, 0},
      {"http://s/a.ts%", 2, false, 0, {}, nullptr, 0},
      {"http://s/a%00.ts", 2, false, 0, {}, nullptr, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.url);
    ASSERT_EQ(StreamLink::isSitePage(row.url), row.sitePage);
    if (row.sitePage) {
      EXPECT_EQ(StreamLink::listTypeAfter(row.url, row.listTypeBefore), row.listTypeAfter);
      continue;
    }
    const auto record = StreamLink::recordFor(row.url, row.listTypeBefore);
    if (!row.address) {
      EXPECT_EQ(record, nullptr);
      continue;
    }
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->resourceName(), row.name);
    EXPECT_EQ(record->resourceAddress(), std::optional<std::string>(row.address));
    EXPECT_EQ(record->rscType(), row.kind);
  }
}

}  // namespace
