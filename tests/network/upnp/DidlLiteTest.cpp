#include <gtest/gtest.h>

#include "platform/upnp/DidlLite.h"
#include "platform/upnp/MediaResource.h"

namespace {

using upnp::DidlLite;
using upnp::MediaObject;

constexpr char kHead[] =
    R"(<DIDL-Lite xmlns="urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/" xmlns:dc="http://purl.org/dc/elements/1.1/" )"
    R"(xmlns:upnp="urn:schemas-upnp-org:metadata-1-0/upnp/">)";

// What a parsed document comes to, in one line: "C:id:title" for a
// container, "I:id:title:uri" for an item.
std::string summary(const std::vector<std::shared_ptr<MediaObject>>& objects) {
  std::string out;
  for (const auto& o : objects) {
    if (!out.empty()) out += " | ";
    out += (o->isContainer ? "C:" : "I:") + o->objectId + ":" + o->title;
    if (!o->isContainer) out += ":" + o->uri;
  }
  return out;
}

TEST(DidlLiteTest, ServersQuirksStillParse) {
  const std::string itemA = R"(<item id="i1"><dc:title>Alpha</dc:title><res>http://10.0.0.2/a.mp4</res></item>)";
  const struct {
    const char* what;
    std::string document;
    bool parses;
    const char* expected;
  } cases[] = {
      {"plain",
       std::string(kHead) + R"(<container id="c1"><dc:title>Films</dc:title></container>)" + itemA + "</DIDL-Lite>",
       true, "C:c1:Films | I:i1:Alpha:http://10.0.0.2/a.mp4"},
      {"XML declaration inside Result",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + std::string(kHead) + itemA + "</DIDL-Lite>", true,
       "I:i1:Alpha:http://10.0.0.2/a.mp4"},
      {"declaration after blanks and a byte-order mark",
       "\xEF\xBB\xBF \r\n<?xml version=\"1.0\"?>" + std::string(kHead) + itemA + "</DIDL-Lite>", true,
       "I:i1:Alpha:http://10.0.0.2/a.mp4"},
      {"declaration claiming another encoding",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + std::string(kHead) +
           R"(<item id="i2"><dc:title>été 日本</dc:title><res>http://10.0.0.2/e.mkv</res></item></DIDL-Lite>)",
       true, "I:i2:été 日本:http://10.0.0.2/e.mkv"},
      {"undeclared sec: and dlna: prefixes",
       std::string(kHead) +
           R"(<item id="i3"><dc:title>Beta</dc:title><sec:CaptionInfoEx sec:type="srt">http://10.0.0.2/b.srt</sec:CaptionInfoEx>)"
           R"(<res dlna:profile="x">http://10.0.0.2/b.mp4</res></item></DIDL-Lite>)",
       true, "I:i3:Beta:http://10.0.0.2/b.mp4"},
      {"odd dates and durations",
       std::string(kHead) +
           R"(<item id="i4"><dc:title>Gamma</dc:title><dc:date>2024-13-45T99:99</dc:date><dc:date>unknown</dc:date>)"
           R"(<res duration="about an hour" size="-5" bitrate="x">http://10.0.0.2/g.ts</res></item></DIDL-Lite>)",
       true, "I:i4:Gamma:http://10.0.0.2/g.ts"},
      {"two res: the last one plays",
       std::string(kHead) + R"(<item id="i5"><dc:title>Delta</dc:title><res>http://10.0.0.2/low.mp4</res>)"
                            R"(<res>  http://10.0.0.2/high.mp4 </res></item></DIDL-Lite>)",
       true, "I:i5:Delta:http://10.0.0.2/high.mp4"},
      {"item without res", std::string(kHead) + R"(<item id="i6"><dc:title>NoMedia</dc:title></item></DIDL-Lite>)",
       true, "I:i6:NoMedia:"},
      {"escaped a second time",
       "&lt;DIDL-Lite xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\" "
       "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"&gt;"
       "&lt;item id=\"i7\"&gt;&lt;dc:title&gt;Tom &amp;amp; "
       "Jerry&lt;/dc:title&gt;&lt;res&gt;http://10.0.0.2/t.mp4&lt;/res&gt;"
       "&lt;/item&gt;&lt;/DIDL-Lite&gt;",
       true, "I:i7:Tom & Jerry:http://10.0.0.2/t.mp4"},
      {"empty Result", "", false, ""},
      {"not DIDL-Lite", "<html><body>error</body></html>", false, ""},
      {"truncated", std::string(kHead) + R"(<item id="i8"><dc:title>Cut)", false, ""},
      {"external entity",
       "<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>" + std::string(kHead) +
           R"(<item id="i9"><dc:title>&x;</dc:title><res>http://10.0.0.2/x.mp4</res></item></DIDL-Lite>)",
       false, ""},
      {"entity expansion bomb",
       "<!DOCTYPE d [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
       "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]>" +
           std::string(kHead) + R"(<item id="i10"><dc:title>&c;</dc:title></item></DIDL-Lite>)",
       false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::shared_ptr<MediaObject>> objects;
    EXPECT_EQ(DidlLite::parse(c.document, false, objects), c.parses);
    EXPECT_EQ(summary(objects), c.expected);
  }
}

TEST(DidlLiteTest, ItemsOnlyAppendsToWhatIsThereAndReadsResources) {
  std::vector<std::shared_ptr<MediaObject>> objects{std::make_shared<MediaObject>()};
  const std::string document =
      std::string(kHead) +
      R"(<container id="c"><dc:title>F</dc:title></container><item id="i"><dc:title>T</dc:title>)"
      R"(<res protocolInfo="http-get:*:video/mp4:*" size="93936" duration="1:02:03.5" bitrate="46968" )"
      R"(nrAudioChannels="2">http://10.0.0.2/t.mp4</res></item></DIDL-Lite>)";
  ASSERT_TRUE(DidlLite::parse(document, true, objects));
  ASSERT_EQ(objects.size(), 2u);
  const auto& res = objects[1]->resources.at(0);
  EXPECT_EQ(res.protocolInfo, "http-get:*:video/mp4:*");
  EXPECT_EQ(res.size, 93936);
  EXPECT_EQ(res.bitrate, 46968);
  EXPECT_EQ(res.audioChannels, 2);
  EXPECT_DOUBLE_EQ(res.durationSeconds, 3723.5);
}

TEST(DidlLiteTest, DurationTexts) {
  const std::pair<const char*, double> cases[] = {
      {"0:00:02.000", 2}, {"1:02:03", 3723}, {"100:00:00", 360000}, {"0:00:01.1/4", 1.25},
      {"0:00:61", -1},    {"0:61:00", -1},   {"02:03", -1},         {"", -1},
      {"-1:00:00", -1},   {"1:00:00.x", -1}, {"0:00:01.3/2", -1},   {"0:00:01.1/0", -1},
  };
  for (const auto& [text, seconds] : cases) EXPECT_DOUBLE_EQ(upnp::MediaResource::secondsOf(text), seconds) << text;
}

}  // namespace
