/*
 * Drives the web server's /files endpoint with curl and hand-built HTTP requests, then checks that
 * each reply matches what happened to the document folder. A 302 redirect to / must come only when
 * a file was stored or removed; every other outcome is an error status with a plain-text reason
 * and no Location. After each request the tests read the folder back through doc() and
 * uploadsLeft(), so a refused upload must also leave nothing behind. The full-disk case runs in
 * two steps: a plain test re-runs this binary in a private user and mount namespace, with a 1 MiB
 * tmpfs as TMPDIR. The fixture test it selects runs only when that child sets
 * PETREL_FULL_DISK_SOURCE.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "tests/network/WebServerFixture.h"

namespace {

using testsupport::readFile;
using testsupport::writeFile;

// What the page is told about uploads and deletes is what happened to the
// library: a redirect only for a change that was made.
class UploadOutcomeTest : public testsupport::WebServerFixture {
 protected:
  // Uses lstat, so a dangling symlink still counts as present; any stat failure reads as absent.
  bool exists(const std::string& path) const {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
  }
  // A multipart upload of bytes under fileName, as a browser sends it.
  std::string uploadRequest(const std::string& fileName, const std::string& bytes,
                            const std::string& lengthFields) const {
    // The body must stay byte for byte in step with bodyLength, since callers compute their
    // Content-Length values from that function; the part ends with the closing --XX-- boundary.
    const std::string body = "--XX\r\nContent-Disposition: form-data; name=\"newfile\"; filename=\"" + fileName +
                             "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + bytes + "\r\n--XX--\r\n";
    // lengthFields is spliced in unchanged, so a caller can send one Content-Length line or
    // several; the bare CRLF after it ends the headers.
    return "POST /files HTTP/1.1\r\n" + hostField() +
           "Content-Type: multipart/form-data; boundary=XX\r\nConnection: close\r\n" + lengthFields + "\r\n" + body;
  }
  // Adds the three fixed pieces of uploadRequest's body to the name and payload sizes; for
  // twice.bin with 2000 bytes, that is the fixed text plus 9 + 2000.
  static size_t bodyLength(const std::string& fileName, const std::string& bytes) {
    return std::string("--XX\r\nContent-Disposition: form-data; name=\"newfile\"; filename=\"").size() +
           fileName.size() + std::string("\"\r\nContent-Type: application/octet-stream\r\n\r\n").size() + bytes.size() +
           std::string("\r\n--XX--\r\n").size();
  }
};

TEST_F(UploadOutcomeTest, FailedUploadsAnswerAnErrorWithItsReason) {
  // One source file is sent under each case's name, so a stored copy can be recognised by its
  // content.
  writeFile(tmp.file("payload"), "payload");
  struct Case {
    std::string name;
    int status;
    const char* reason;  // a part of the text the page shows
  } cases[] = {
      {".bashrc", 403, "is not allowed"},
      {"record", 403, "is not allowed"},
      {std::string(300, 'n') + ".mp4", 400, "is too long"},
      {"kept.mp4", 302, ""},
  };
  // A 302 must redirect to / and store the payload. Any other status must carry its reason as
  // UTF-8 plain text, with no redirect.
  for (const auto& c : cases) {
    const auto r = curl({"-F", "newfile=@" + tmp.file("payload") + ";filename=" + c.name, url("/files")});
    EXPECT_EQ(r.status, c.status) << c.name;
    if (c.status == 302) {
      EXPECT_EQ(r.header("Location"), "/");
      EXPECT_EQ(readFile(doc(c.name)), "payload");
    } else {
      EXPECT_NE(r.body.find(c.reason), std::string::npos) << c.name << ": " << r.body;
      EXPECT_EQ(r.header("Content-Type"), "text/plain; charset=utf-8") << c.name;
      EXPECT_EQ(r.header("Location"), std::nullopt) << c.name;
    }
    // Checked after every case, including the successful one: no upload in progress may outlive
    // its request.
    EXPECT_EQ(uploadsLeft(), 0u) << c.name;
  }
  // The refused upload onto the existing entry record left its content as it was, and the refused
  // dot-name was never created.
  EXPECT_EQ(readFile(doc("record")), "records");
  EXPECT_FALSE(exists(doc(".bashrc")));
}

// Missing names, the entry record and the folder Locked all answer 404 with the same reason; only
// a.mp4 may be removed.
TEST_F(UploadOutcomeTest, FailedDeletesAnswerAnErrorWithItsReason) {
  struct Case {
    const char* path;
    int status;
    const char* reason;
  } cases[] = {
      {"/files/missing.mp4", 404, "is not in the library"},
      {"/files/record", 404, "is not in the library"},
      {"/files/Locked", 404, "is not in the library"},
      {"/files/a.mp4", 302, ""},
  };
  for (const auto& c : cases) {
    // With -d, curl sends a form POST whose _method field asks for a delete.
    const auto r = curl({"-d", "_method=delete", url(c.path)});
    EXPECT_EQ(r.status, c.status) << c.path;
    if (c.status != 302) {
      EXPECT_NE(r.body.find(c.reason), std::string::npos) << c.path << ": " << r.body;
    }
  }
  EXPECT_EQ(readFile(doc("Locked/c.mp4")), "locked");
  EXPECT_EQ(readFile(doc("record")), "records");
  EXPECT_FALSE(exists(doc("a.mp4")));
}

// Uploads must get 0666 masked by the process umask: 022 gives 0644, 027 gives 0640 and 002 gives
// 0664.
TEST_F(UploadOutcomeTest, UploadedFilesGetTheModeOfAnyNewFile) {
  writeFile(tmp.file("payload"), "payload");
  // This first call mainly saves the mask in force, so it can be restored after the loop.
  const mode_t before = ::umask(022);
  for (const auto& [mask, mode] : {std::pair<mode_t, mode_t>{022, 0644}, {027, 0640}, {002, 0664}}) {
    ::umask(mask);
    // The mask is printed in decimal, which keeps the names distinct: 022 gives mode18.bin, 027
    // gives mode23.bin and 002 gives mode2.bin.
    const std::string name = "mode" + std::to_string(mask) + ".bin";
    ASSERT_EQ(curl({"-F", "newfile=@" + tmp.file("payload") + ";filename=" + name, url("/files")}).status, 302);
    struct stat st {};
    ASSERT_EQ(::stat(doc(name).c_str(), &st), 0) << name;
    // Masking with 07777 drops the file-type bits and keeps the permission, setuid, setgid and
    // sticky bits.
    EXPECT_EQ(st.st_mode & 07777, mode) << "umask " << std::oct << mask;
  }
  ::umask(before);
}

TEST_F(UploadOutcomeTest, TheListIsUtf8JsonAndEveryEntryIsReachableThroughItsHref) {
  // Raw byte names, some not valid UTF-8, plus names with quotes, backslashes, percent signs and a
  // newline. Each file's content holds its name, so fetching an href proves which file it reached.
  const std::vector<std::string> names = {"caf\xE9.mp4", "\xFF\xFE raw.bin", "\xE6\x97\xA5\xE6\x9C\xAC.mp4",
                                          "q\"uote\\ 100%.mp4", "line\nbreak.mp4"};
  for (const auto& n : names) writeFile(doc(n), "bytes of " + n);
  // The list is reloaded so that files written straight to disk appear in it.
  delegate->loadFileList();
  const auto r = curl({url("/files")});
  ASSERT_EQ(r.status, 200);
  // With exceptions off, bad input yields a discarded value, which the is_array check then
  // rejects.
  const auto list = nlohmann::json::parse(r.body, nullptr, false);  // also refuses text that is not UTF-8
  ASSERT_TRUE(list.is_array()) << r.body;
  std::map<std::string, std::string> hrefByShown;
  // Keyed by the shown name, because raw names that are not UTF-8 cannot appear as-is in the JSON.
  for (const auto& entry : list) hrefByShown[entry.at("name").get<std::string>()] = entry.at("href");
  for (const auto& n : names) {
    // The shown name: the bytes that are UTF-8 kept, the others as U+FFFD.
    std::string shown;
    // Rebuilds the expected shown name: the single six-byte run the test treats as valid UTF-8 is
    // copied whole, ASCII bytes are kept, and every other byte becomes the three-byte replacement
    // sequence.
    for (size_t i = 0; i < n.size(); ++i) {
      const auto c = static_cast<unsigned char>(n[i]);
      if (c == 0xE6 && n.compare(i, 6, "\xE6\x97\xA5\xE6\x9C\xAC") == 0) {
        shown += n.substr(i, 6);
        // Together with the loop's ++i, this skips all six bytes.
        i += 5;
      } else {
        shown += c < 0x80 ? std::string(1, n[i]) : std::string("\xEF\xBF\xBD");
      }
    }
    ASSERT_TRUE(hrefByShown.count(shown)) << shown;
    const std::string href = hrefByShown[shown];
    // --path-as-is stops curl from normalising the href, so the server gets exactly what it
    // listed.
    EXPECT_EQ(curl({"--path-as-is", url(href)}).body, "bytes of " + n) << href;
  }
  // This name is shown with a replacement character, yet deleting through its href must remove the
  // file with the original byte.
  const std::string latin = hrefByShown["caf\xEF\xBF\xBD.mp4"];
  EXPECT_EQ(curl({"--path-as-is", "-d", "_method=delete", url(latin)}).status, 302);
  EXPECT_FALSE(exists(doc("caf\xE9.mp4")));
}

// Conflicting Content-Length fields must get a 400 in either order; n - 100 is the wrong value.
TEST_F(UploadOutcomeTest, TwoDifferentContentLengthsAreRefusedAndNothingIsStored) {
  const std::string bytes(2000, 'z');
  const size_t n = bodyLength("twice.bin", bytes);
  for (const std::string& fields :
       {"Content-Length: " + std::to_string(n) + "\r\nContent-Length: " + std::to_string(n - 100) + "\r\n",
        "Content-Length: " + std::to_string(n - 100) + "\r\nContent-Length: " + std::to_string(n) + "\r\n"}) {
    // raw sends the request exactly as built and returns the reply text; its first 12 characters
    // are the version and status code.
    const std::string reply = raw(uploadRequest("twice.bin", bytes, fields));
    EXPECT_EQ(reply.substr(0, 12), "HTTP/1.1 400") << fields << reply;
    // Turning the loop gives the server time to act on the refused request before the disk is
    // checked.
    loop.runFor(std::chrono::milliseconds(100));
    EXPECT_FALSE(exists(doc("twice.bin"))) << fields;
    EXPECT_EQ(uploadsLeft(), 0u);
  }
  // One length, or the same one twice, is an upload.
  const std::string length = "Content-Length: " + std::to_string(bodyLength("once.bin", bytes)) + "\r\n";
  // The same length given twice is accepted. The file is unlinked after each round, so the second
  // round cannot pass on the first round's copy.
  for (const std::string& fields : {length, length + length}) {
    const std::string reply = raw(uploadRequest("once.bin", bytes, fields));
    EXPECT_EQ(reply.substr(0, 12), "HTTP/1.1 302") << fields << reply;
    EXPECT_EQ(readFile(doc("once.bin")), bytes);
    ::unlink(doc("once.bin").c_str());
  }
}

// Runs inside a user and mount namespace of its own whose temporary folder
// is a 1 MiB file system (see the test below); skipped anywhere else.
TEST_F(UploadOutcomeTest, InsideAFullFileSystem) {
  // Set only by the parent test's child process, to the path of the 3 MiB file made there.
  const char* source = std::getenv("PETREL_FULL_DISK_SOURCE");
  if (!source) GTEST_SKIP() << "run by AnUploadOntoAFullDiskIsAnErrorAndLeavesNothing";
  const auto r = curl({"-F", std::string("newfile=@") + source + ";filename=big.bin", url("/files")});
  // 507 means insufficient storage: the 3 MiB source cannot fit in the 1 MiB temporary file
  // system.
  EXPECT_EQ(r.status, 507) << r.body;
  EXPECT_NE(r.body.find("Not enough space"), std::string::npos) << r.body;
  EXPECT_FALSE(exists(doc("big.bin")));
  EXPECT_EQ(uploadsLeft(), 0u);
  // A small one still fits, and is stored.
  writeFile(tmp.file("small"), "small");
  // Shows the server still stores uploads after the failed one.
  EXPECT_EQ(curl({"-F", "newfile=@" + tmp.file("small") + ";filename=small.bin", url("/files")}).status, 302);
}

TEST(UploadOutcomeFullDiskTest, AnUploadOntoAFullDiskIsAnErrorAndLeavesNothing) {
  testsupport::TempDir dir;
  // A probe: when a tmpfs cannot be mounted in an unprivileged namespace here, the test is skipped
  // instead of failed.
  if (testsupport::Subprocess::run({"unshare", "-rm", "mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", dir.path()}) !=
      0)
    GTEST_SKIP() << "no private mounts here (unshare -rm mount -t tmpfs)";
  // 3 << 20 is 3 MiB, three times the small file system. It is written in the ordinary temp
  // folder, outside the small one.
  writeFile(dir.file("big.bin"), std::string(3 << 20, 'b'));
  ::mkdir(dir.file("small-fs").c_str(), 0755);
  // readlink does not add a terminator, so the zeroed buffer and the sizeof self - 1 limit keep
  // the result terminated.
  char self[PATH_MAX] = {};
  ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
  std::string out, err;
  // sh -c gets small-fs, big.bin and this binary as $1 to $3, with the literal sh as $0. The child
  // mounts the tmpfs over small-fs, points TMPDIR at it and execs only the fixture test above,
  // within 120 seconds.
  const int status = testsupport::Subprocess::run(
      {"unshare", "-rm", "sh", "-c",
       "mount -t tmpfs -o size=1m tmpfs \"$1\" && TMPDIR=\"$1\" PETREL_FULL_DISK_SOURCE=\"$2\" exec \"$3\" "
       "--gtest_filter=UploadOutcomeTest.InsideAFullFileSystem",
       "sh", dir.file("small-fs"), dir.file("big.bin"), self},
      &out, &err, std::chrono::seconds(120));
  EXPECT_EQ(status, 0) << out << err;
  // A zero exit would also follow from a skipped test, so the output must report one passed test.
  EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
}

}  // namespace
