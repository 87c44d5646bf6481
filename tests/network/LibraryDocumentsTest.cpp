#include "network/LibraryDocuments.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/DataHelper.h"
#include "tests/app/TestHome.h"

namespace {

using testsupport::readFile;
using testsupport::writeFile;

// The servers' view of the real library: what the scan hides and what a
// password locks stays out of reach, and uploads wait beside the root.
TEST(LibraryDocumentsTest, HidesTheLibrarysOwnFilesAndLockedFolders) {
  testsupport::TestHome home;
  for (const char* name : {"a.mp4", "record", "savedstream", "store.sqlite", "x.plist", ".DS_Store", "tvdata"})
    writeFile(home.doc(name), name);
  ::mkdir(home.doc("Private").c_str(), 0755);
  writeFile(home.doc("Private/p.mp4"), "p");
  ::mkdir(home.doc("Open").c_str(), 0755);
  writeFile(home.doc("Open/o.mp4"), "o");
  DataHelper::storeSecret(home.doc("Private"), "secret");

  const net::DocumentsFolder documents = LibraryDocuments::make();
  EXPECT_EQ(documents.root(), home.documents());
  EXPECT_EQ(documents.uploadsFolder(), home.paths().uploads);
  EXPECT_EQ(documents.list(), (std::vector<std::string>{"Open", "Open/o.mp4", "a.mp4"}));
  for (const char* name :
       {"record", "savedstream", "store.sqlite", "x.plist", ".DS_Store", "tvdata", "Private", "Private/p.mp4"}) {
    EXPECT_FALSE(documents.existingPath(name)) << name;
    EXPECT_FALSE(documents.remove(name)) << name;
  }
  EXPECT_EQ(readFile(home.doc("Private/p.mp4")), "p");
  EXPECT_EQ(readFile(home.doc("record")), "record");
  EXPECT_TRUE(documents.remove("Open"));
}

}  // namespace
