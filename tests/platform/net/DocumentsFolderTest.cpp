#include "platform/net/DocumentsFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include "tests/support/TempDir.h"

namespace {

using net::DocumentsFolder;
using testsupport::readFile;
using testsupport::writeFile;

class DocumentsFolderTest : public ::testing::Test {
 protected:
  DocumentsFolderTest() : docs(tmp.file("Documents")), folder(make()) {
    ::mkdir(tmp.file("outside").c_str(), 0755);
    writeFile(tmp.file("outside/secret.txt"), "secret");
    writeFile(docs + "/a.mp4", "a");
    writeFile(docs + "/record", "records");
    writeFile(docs + "/.hidden", "h");
    ::mkdir((docs + "/Movies").c_str(), 0755);
    writeFile(docs + "/Movies/b.mkv", "b");
    ::mkdir((docs + "/Locked").c_str(), 0755);
    writeFile(docs + "/Locked/c.mp4", "c");
    ::mkdir((docs + "/Open").c_str(), 0755);
    writeFile(docs + "/Open/d.mp4", "d");
    writeFile(docs + "/Open/locked.mp4", "l");
    ::symlink((tmp.path() + "/outside").c_str(), (docs + "/escape").c_str());
    ::symlink("record", (docs + "/alias").c_str());
    ::symlink(".", (docs + "/self").c_str());
  }

  DocumentsFolder make() {
    DocumentsFolder::Policy policy;
    policy.isHiddenName = [](std::string_view n) { return n == "record" || n == "savedstream"; };
    policy.isLocked = [this](const std::string& p) { return p == docs + "/Locked" || p == docs + "/Open/locked.mp4"; };
    return DocumentsFolder(docs, tmp.file("Uploads"), policy);
  }

  testsupport::TempDir tmp;
  std::string docs;
  DocumentsFolder folder;
};

TEST_F(DocumentsFolderTest, PercentDecodingRefusesBrokenEscapesNulAndBadUtf8) {
  struct Case {
    const char* in;
    std::optional<std::string> out;
  } cases[] = {
      {"a%20b.mp4", "a b.mp4"},
      {"a+b", "a+b"},
      {"%E4%B8%AD.mp4", "\xE4\xB8\xAD.mp4"},
      {"..%2F", "../"},
      {"%00", std::nullopt},
      {"a%0", std::nullopt},
      {"a%", std::nullopt},
      {"%zz", std::nullopt},
      {"%C0%AF", std::nullopt},
      {"%FF", std::nullopt},
      {"%ED%A0%80", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(DocumentsFolder::percentDecode(c.in), c.out) << c.in;
}

TEST_F(DocumentsFolderTest, NamesThatBreakTheRulesReachNothing) {
  const std::string refused[] = {"",
                                 ".",
                                 "..",
                                 "../outside/secret.txt",
                                 "/etc/passwd",
                                 "a//b",
                                 "Movies/",
                                 "Movies/../a.mp4",
                                 "escape/secret.txt",
                                 "escape",
                                 "record",
                                 "alias",
                                 ".hidden",
                                 "self",
                                 "Locked",
                                 "Locked/c.mp4",
                                 "Open/locked.mp4",
                                 "missing.mp4",
                                 std::string("a.mp4\0b", 7)};
  for (const std::string& name : refused) {
    EXPECT_FALSE(folder.existingPath(name)) << name;
    EXPECT_FALSE(folder.remove(name)) << name;
  }
  EXPECT_EQ(readFile(tmp.file("outside/secret.txt")), "secret");
  EXPECT_EQ(readFile(docs + "/record"), "records");
  EXPECT_EQ(readFile(docs + "/Locked/c.mp4"), "c");
  EXPECT_EQ(folder.existingPath("Movies/b.mkv"), docs + "/Movies/b.mkv");
  EXPECT_EQ(folder.existingPath("Open/d.mp4"), docs + "/Open/d.mp4");
}

TEST_F(DocumentsFolderTest, AFolderHoldingALockIsReadableButNotRemovable) {
  EXPECT_TRUE(folder.existingPath("Open", DocumentsFolder::Access::Read));
  EXPECT_FALSE(folder.existingPath("Open", DocumentsFolder::Access::Change));
  EXPECT_FALSE(folder.remove("Open"));
  EXPECT_TRUE(folder.remove("Movies"));
  EXPECT_FALSE(folder.existingPath("Movies/b.mkv"));
}

TEST_F(DocumentsFolderTest, ListingShowsOnlyReachableEntriesFolderFirst) {
  EXPECT_EQ(folder.list(), (std::vector<std::string>{"Movies", "Movies/b.mkv", "Open", "Open/d.mp4", "a.mp4"}));
  EXPECT_EQ(folder.contentsOfFolder("Open"), (std::vector<std::string>{"d.mp4"}));
  EXPECT_FALSE(folder.contentsOfFolder("Locked"));
  EXPECT_FALSE(folder.contentsOfFolder("escape"));
}

TEST_F(DocumentsFolderTest, UploadsTakeTheBaseNameAndNeverReplace) {
  auto take = [&](const std::string& clientName, const std::string& bytes) {
    auto temp = folder.createTempFile();
    EXPECT_TRUE(temp);
    EXPECT_EQ(temp->path.rfind(tmp.file("Uploads/"), 0), 0u);
    EXPECT_EQ(::write(temp->fd.get(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    auto got = folder.takeUpload(temp->path, clientName);
    if (!got) {
      EXPECT_EQ(readFile(temp->path), bytes) << "a refused upload keeps its temporary file";
    }
    ::unlink(temp->path.c_str());
    return got;
  };
  EXPECT_EQ(take("a.mp4", "new"), "a (1).mp4");
  EXPECT_EQ(take("C:\\Users\\x\\a.mp4", "new2"), "a (2).mp4");
  EXPECT_EQ(take("../../outside/evil.sh", "e"), "evil.sh");
  EXPECT_EQ(take("noext", "n"), "noext");
  EXPECT_EQ(take("noext", "n"), "noext (1)");
  EXPECT_EQ(readFile(docs + "/a.mp4"), "a");
  EXPECT_EQ(readFile(docs + "/a (1).mp4"), "new");
  EXPECT_EQ(readFile(docs + "/evil.sh"), "e");
  for (const char* bad : {"record", ".bashrc", "dir/", "..", ""}) EXPECT_FALSE(take(bad, "x")) << bad;
  EXPECT_EQ(readFile(docs + "/record"), "records");
}

TEST_F(DocumentsFolderTest, NewEntriesGoOnlyIntoChangeableFolders) {
  EXPECT_EQ(folder.newEntryPath("new.mp4"), docs + "/new.mp4");
  EXPECT_EQ(folder.newEntryPath("Movies/new.mp4"), docs + "/Movies/new.mp4");
  for (const char* bad : {"a.mp4", "Locked/new.mp4", "Open/new.mp4", "escape/new", "../new", "savedstream", ".x"})
    EXPECT_FALSE(folder.newEntryPath(bad)) << bad;
}

TEST_F(DocumentsFolderTest, ClearUploadsRemovesOnlyItsOwnTemporaryFiles) {
  auto temp = folder.createTempFile();
  ASSERT_TRUE(temp);
  writeFile(tmp.file("Uploads/keep.txt"), "k");
  folder.clearUploads();
  EXPECT_NE(::access(temp->path.c_str(), F_OK), 0);
  EXPECT_EQ(readFile(tmp.file("Uploads/keep.txt")), "k");
}

}  // namespace
