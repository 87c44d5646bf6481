#include "media/MediaRecords.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/Format.h"

namespace {

// A full record text whose width field tells it apart from others of its
// key.
std::string recordText(int width, const std::string& key) {
  return base::stringWithFormat("%d,0,0,0,0,0,0,0,%s,a,v,Auto,-1,-1,-1,-1,0.000000", width, key.c_str());
}

}  // namespace

// Every key of a library of some thousands of files, with keys that are
// prefixes of others, repeated keys and damaged texts among them, finds the
// first full record of that key, and no other text.
TEST(MediaRecords, EachKeyFindsItsFirstFullRecordAmongThousands) {
  std::vector<std::string> texts;
  std::vector<std::pair<std::string, size_t>> expected;  // key, position of its record
  auto add = [&](const std::string& key, bool first) {
    if (first) expected.emplace_back(key, texts.size());
    texts.push_back(recordText(static_cast<int>(texts.size()), key));
  };
  for (int folder = 0; folder < 40; ++folder) {
    const std::string dir = base::stringWithFormat("homeuserDocumentsfolder %02d", folder);
    add(dir, true);  // the folder's own record, a prefix of its files' keys
    for (int file = 0; file < 100; ++file) {
      add(dir + base::stringWithFormat("clip %03d.mkv", file), true);
      if (file % 7 == 0) add(dir + base::stringWithFormat("clip %03d.mkv", file), false);  // saved again later
      if (file % 11 == 0) texts.push_back(dir + base::stringWithFormat("clip %03d.mp4,damaged", file));
    }
  }
  add("", true);
  add("a,b.mkv", true);
  const MediaRecords records(texts);
  ASSERT_EQ(records.texts(), texts);
  for (const auto& [key, position] : expected) {
    const std::string* found = records.find(key);
    ASSERT_NE(found, nullptr) << key;
    EXPECT_EQ(found, &records.texts()[position]) << key;
  }
  for (const char* missing :
       {"homeuserDocuments", "homeuserDocumentsfolder 00clip 000.mk", "homeuserDocumentsfolder 00clip 000.mkvx",
        "homeuserDocumentsfolder 40", "homeuserDocumentsfolder 00clip 000.mp4", "a", "b.mkv"})
    EXPECT_EQ(records.find(missing), nullptr) << missing;
}

TEST(MediaRecords, NoRecordsFindNothing) {
  const MediaRecords none({});
  EXPECT_EQ(none.find(""), nullptr);
  EXPECT_EQ(none.find("abc"), nullptr);
  const MediaRecords damaged({"1,2,3", "junk", ""});
  EXPECT_EQ(damaged.find(""), nullptr);
  EXPECT_EQ(damaged.find("3"), nullptr);
}
