// The upload page's file list over a real Documents folder: a burst of
// change notices (an FTP client storing file after file, the page's own
// uploads and deletes) walks the folder once, when the list is next read,
// and that list holds every change.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <string>

#include "network/DocumentsFileDelegate.h"
#include "platform/net/DocumentsFolder.h"
#include "tests/support/TempDir.h"

namespace {

using testsupport::writeFile;

bool listed(const std::vector<std::string>& list, const std::string& name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

TEST(DocumentsFileDelegateTest, ABurstOfChangesWalksTheFolderOnceWhenTheListIsRead) {
  testsupport::TempDir tmp;
  const std::string docs = tmp.file("Documents");
  ::mkdir(docs.c_str(), 0755);
  ::mkdir((docs + "/Movies").c_str(), 0755);
  writeFile(docs + "/Movies/a.mp4", "a");
  writeFile(docs + "/gone.mp4", "g");
  // Every walk looks at this name once or more; nothing else does.
  writeFile(docs + "/sentinel.mp4", "s");
  int sentinelLooks = 0;
  net::DocumentsFolder::Policy policy;
  policy.isHiddenName = [&sentinelLooks](std::string_view name) {
    if (name == "sentinel.mp4") ++sentinelLooks;
    return name == "record";
  };
  auto documents = std::make_shared<net::DocumentsFolder>(docs, tmp.file("Uploads"), policy);
  DocumentsFileDelegate files(documents);
  EXPECT_EQ(files.numberOfFiles(), 4);
  const int lookPerWalk = sentinelLooks;
  ASSERT_GT(lookPerWalk, 0);

  sentinelLooks = 0;
  for (int i = 0; i < 40; ++i) {  // an FTP client's mirror: one notice per stored file
    writeFile(docs + "/Movies/ftp " + std::to_string(i) + ".mkv", "f");
    files.loadFileList();
  }
  const auto upload = documents->createTempFile();
  ASSERT_TRUE(upload);
  writeFile(upload->path, "u");
  files.newFileDidUpload_inTempPath(std::string("page.mkv"), upload->path);
  files.fileShouldDelete("gone.mp4");
  EXPECT_EQ(sentinelLooks, 0) << "the folder was walked while the changes came in";

  EXPECT_EQ(files.numberOfFiles(), 4 + 40 + 1 - 1);
  EXPECT_EQ(sentinelLooks, lookPerWalk) << "one walk for the whole burst";
  EXPECT_TRUE(listed(files.fileList(), "Movies/ftp 39.mkv"));
  EXPECT_TRUE(listed(files.fileList(), "page.mkv"));
  EXPECT_FALSE(listed(files.fileList(), "gone.mp4"));
  EXPECT_EQ(files.fileNameAtIndex(0), "Movies");
  EXPECT_EQ(sentinelLooks, lookPerWalk) << "reads without a change walk nothing";
}

}  // namespace
