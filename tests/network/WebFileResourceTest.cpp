#include <fcntl.h>
#include <unistd.h>

#include "platform/base/FileManager.h"
#include "tests/network/WebServerFixture.h"

namespace {

using testsupport::readFile;
using testsupport::writeFile;

class WebFileResourceTest : public testsupport::WebServerFixture {
 protected:
  bool exists(const std::string& path) const { return ::access(path.c_str(), F_OK) == 0; }
};

TEST_F(WebFileResourceTest, ListsTheLibraryWithoutHiddenOrLockedEntries) {
  for (const char* path : {"/files", "/FILES"}) {
    const auto r = curl({url(path)});
    EXPECT_EQ(r.status, 200) << path;
    EXPECT_EQ(r.body,
              "[{\"name\":\"a b.mp4\",\"id\":0,\"href\":\"/files/a%20b.mp4\"},"
              "{\"name\":\"a.mp4\",\"id\":1,\"href\":\"/files/a.mp4\"},"
              "{\"name\":\"empty.mp4\",\"id\":2,\"href\":\"/files/empty.mp4\"},"
              "{\"name\":\"it's.mp4\",\"id\":3,\"href\":\"/files/it%27s.mp4\"},"
              "{\"name\":\"sub\",\"id\":4,\"href\":\"/files/sub\"},"
              "{\"name\":\"sub/b.mkv\",\"id\":5,\"href\":\"/files/sub%2Fb.mkv\"}]")
        << path;
    EXPECT_EQ(r.header("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(r.header("Connection"), "close");
  }
}

TEST_F(WebFileResourceTest, ListEscapesEveryCharacterThatWouldBreakTheLiteral) {
  writeFile(doc("back\\slash 'q' \"d\"\tt.mp4"), "x");
  delegate->loadFileList();
  const auto r = curl({url("/files")});
  EXPECT_NE(r.body.find("{\"name\":\"back\\\\slash 'q' \\\"d\\\"\\u0009t.mp4\",\"id\":"), std::string::npos) << r.body;
}

TEST_F(WebFileResourceTest, ShowsFilesByTheirEncodedNames) {
  struct Case {
    const char* path;
    int status;
    std::string body;
  } cases[] = {
      {"/files/a.mp4", 200, aFile},         {"/files/a%20b.mp4", 200, "spaced"},
      {"/files/it's.mp4", 200, "quote"},    {"/files/sub%2Fb.mkv", 200, "bee"},
      {"/files/a.mp4/ignored", 200, aFile},  // only the name component counts
      {"/files/sub/b.mkv", 404, ""},         // "sub" is a folder
      {"/files/empty.mp4", 404, ""},        {"/files/missing.mp4", 404, ""},
      {"/", 200, "<html>page</html>"},      {"/index.html", 200, "<html>page</html>"},
  };
  for (const auto& c : cases) {
    const auto r = curl({"--path-as-is", url(c.path)});
    EXPECT_EQ(r.status, c.status) << c.path;
    EXPECT_EQ(r.body, c.body) << c.path;
  }
}

TEST_F(WebFileResourceTest, TraversalProbesReachNothingOutsideTheLibrary) {
  const char* probes[] = {
      "/files/..%2F..%2Foutside%2Fsecret.txt",
      "/files/..%2Foutside%2Fsecret.txt",
      "/files/%2E%2E%2Foutside%2Fsecret.txt",
      "/files/escape%2Fsecret.txt",
      "/files/%2Fetc%2Fpasswd",
      "/files/a.mp4%00.txt",
      "/files/%00",
      "/files/",
      "/files/.",
      "/files/..",
      "/files/%2E",
      "/files/record",
      "/files/.hidden",
      "/files/Locked%2Fc.mp4",
      "/files/Locked",
      "/files/%ZZ",
      "/../outside/secret.txt",
      "/..%2Foutside%2Fsecret.txt",
      "/%2E%2E/outside/secret.txt",
  };
  for (const char* probe : probes) {
    const auto r = curl({"--path-as-is", url(probe)});
    EXPECT_EQ(r.status, 404) << probe;
    EXPECT_EQ(r.body.find("secret"), std::string::npos) << probe;
  }
}

TEST_F(WebFileResourceTest, AnswersByteRanges) {
  const auto one = curl({"-r", "0-99", url("/files/a.mp4")});
  EXPECT_EQ(one.status, 206);
  EXPECT_EQ(one.header("Content-Range"), "bytes 0-99/1000");
  EXPECT_EQ(one.header("Content-Length"), "100");
  EXPECT_EQ(one.body, aFile.substr(0, 100));

  const auto tail = curl({"-r", "-10", url("/files/a.mp4")});
  EXPECT_EQ(tail.header("Content-Range"), "bytes 990-999/1000");
  EXPECT_EQ(tail.body, aFile.substr(990));

  const auto multi = curl({"-r", "0-9,500-519,990-", url("/files/a.mp4")});
  ASSERT_EQ(multi.status, 206);
  const auto type = multi.header("Content-Type");
  ASSERT_TRUE(type && type->rfind("multipart/byteranges; boundary=", 0) == 0) << multi.headers;
  const std::string boundary = type->substr(std::string("multipart/byteranges; boundary=").size());
  EXPECT_EQ(multi.header("Content-Length"), std::to_string(multi.body.size()));
  std::string expected;
  for (auto [first, last] : {std::pair{0, 9}, std::pair{500, 519}, std::pair{990, 999}}) {
    expected += "\r\n--" + boundary + "\r\nContent-Type: video/mp4\r\nContent-Range: bytes " + std::to_string(first) +
                "-" + std::to_string(last) + "/1000\r\n\r\n" + aFile.substr(first, last - first + 1);
  }
  expected += "\r\n--" + boundary + "--\r\n";
  EXPECT_EQ(multi.body, expected);

  const auto past = curl({"-r", "1000-2000", url("/files/a.mp4")});
  EXPECT_EQ(past.status, 416);
  EXPECT_EQ(past.header("Content-Range"), "bytes */1000");

  const auto overlapping = curl({"-r", "0-50,40-60", url("/files/a.mp4")});
  EXPECT_EQ(overlapping.status, 200);
  EXPECT_EQ(overlapping.body, aFile);
}

TEST_F(WebFileResourceTest, ProtocolEdgesGetAClearAnswer) {
  const auto old = curl({"--http1.0", url("/files")});
  EXPECT_EQ(old.status, 505);
  EXPECT_EQ(old.header("Content-Length"), "0");

  struct Case {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{url("/files.json")}, 404},
      {{"-X", "PUT", url("/files")}, 405},
      {{"-X", "DELETE", url("/files/a.mp4")}, 405},
      {{"-I", url("/files")}, 405},
      {{"-X", "PUT", url("/index.html")}, 405},
      {{"-I", url("/index.html")}, 200},
      {{"-d", "_method=delete", url("/files")}, 404},  // a delete without a name
  };
  for (const auto& c : cases) EXPECT_EQ(curl(c.args).status, c.status) << c.args.front();
  EXPECT_TRUE(exists(doc("a.mp4")));

  for (const char* length : {"-5", "abc", "1x"}) {
    const std::string reply = raw(std::string("POST /files HTTP/1.1\r\n") + hostField() + "Content-Length: " + length +
                                  "\r\nContent-Type: application/x-www-form-urlencoded\r\n\r\nabc");
    EXPECT_EQ(reply.substr(0, 12), "HTTP/1.1 400") << length << ": " << reply;
  }
  // A length past 64 bits is refused as too large.
  const std::string huge =
      raw("POST /files HTTP/1.1\r\n" + hostField() + "Content-Length: 99999999999999999999999\r\n\r\n");
  EXPECT_EQ(huge.substr(0, 12), "HTTP/1.1 413") << huge;
}

TEST_F(WebFileResourceTest, UploadsArriveUnderFreeNamesAndLeaveNoTemporaryFiles) {
  writeFile(tmp.file("clip.mp4"), "clip bytes");
  auto r = curl({"-F", "newfile=@" + tmp.file("clip.mp4"), url("/files")});
  EXPECT_EQ(r.status, 302);
  EXPECT_EQ(r.header("Location"), "/");
  EXPECT_EQ(r.body, "<html><body>You are being <a href=\"/\">redirected</a>.</body></html>");
  EXPECT_EQ(readFile(doc("clip.mp4")), "clip bytes");
  EXPECT_EQ(started, std::vector<std::string>{"clip.mp4"});
  ASSERT_GE(progress.size(), 2u);
  EXPECT_EQ(progress.front(), "0.000000");
  EXPECT_EQ(progress.back(), "1.000000");

  // Same name twice more, one with a client path and one as a chunked body.
  writeFile(tmp.file("clip2"), "second");
  curl({"-F", "newfile=@" + tmp.file("clip2") + ";filename=..\\..\\dir\\clip.mp4", url("/files")});
  EXPECT_EQ(readFile(doc("clip (1).mp4")), "second");
  r = curl({"-H", "Transfer-Encoding: chunked", "-F", "newfile=@" + tmp.file("clip2") + ";filename=clip.mp4",
            url("/files")});
  EXPECT_EQ(r.status, 302);
  EXPECT_EQ(readFile(doc("clip (2).mp4")), "second");
  EXPECT_EQ(readFile(doc("clip.mp4")), "clip bytes");

  // Expect: 100-continue is answered before the body is sent.
  r = curl(
      {"-v", "-H", "Expect: 100-continue", "-F", "newfile=@" + tmp.file("clip2") + ";filename=e.mp4", url("/files")});
  EXPECT_NE(r.verbose.find("HTTP/1.1 100 Continue"), std::string::npos) << r.verbose;
  EXPECT_EQ(readFile(doc("e.mp4")), "second");
  EXPECT_EQ(uploadsLeft(), 0u);
}

TEST_F(WebFileResourceTest, UploadNamesNeverLeadOutsideAndTmpfilenameIsIgnored) {
  const std::string secret = tmp.file("outside/secret.txt");
  writeFile(tmp.file("evil"), "evil");
  const std::vector<std::vector<std::string>> attempts = {
      {"-F", "newfile=@" + tmp.file("evil") + ";filename=../../outside/evil.sh", "-F", "tmpfilename=" + secret},
      {"-F", "newfile=@" + tmp.file("evil") + ";filename=record"},
      {"-F", "newfile=@" + tmp.file("evil") + ";filename=.bashrc"},
      {"-F", "newfile=@" + tmp.file("evil") + ";filename=Locked/x.mp4"},
      {"-d", "newfile=stolen.txt&tmpfilename=" + secret},
      {"-F", "tmpfilename=@" + tmp.file("evil") + ";filename=" + secret},
  };
  const int statuses[] = {302, 403, 403, 302, 400, 400};  // stored or not, never a success for nothing
  for (size_t i = 0; i < attempts.size(); ++i) {
    auto args = attempts[i];
    args.push_back(url("/files"));
    EXPECT_EQ(curl(args).status, statuses[i]) << i;
  }
  EXPECT_EQ(readFile(secret), "secret");
  EXPECT_FALSE(exists(tmp.file("outside/evil.sh")));
  EXPECT_EQ(readFile(doc("evil.sh")), "evil");    // the base name of the first
  EXPECT_EQ(readFile(doc("x.mp4")), "evil");      // the base name of Locked/x.mp4
  EXPECT_EQ(readFile(doc("record")), "records");  // hidden names are refused
  EXPECT_FALSE(exists(doc(".bashrc")));
  EXPECT_FALSE(exists(doc("stolen.txt")));
  EXPECT_FALSE(exists(doc("Locked/x.mp4")));
  EXPECT_EQ(uploadsLeft(), 0u);
}

TEST_F(WebFileResourceTest, AnUploadCutOffMidwayLeavesNothingBehind) {
  const std::string head = "POST /files HTTP/1.1\r\n" + hostField() +
                           "Content-Type: multipart/form-data; boundary=XX\r\n"
                           "Content-Length: 1000000\r\n\r\n--XX\r\nContent-Disposition: form-data; name=\"newfile\"; "
                           "filename=\"cut.mp4\"\r\n\r\n" +
                           std::string(5000, 'z');
  raw(head, true);  // the connection closes with the body unfinished
  EXPECT_TRUE(turnUntil([&] { return started.size() == 1 && uploadsLeft() == 0; }, std::chrono::seconds(30)));
  loop.runFor(std::chrono::milliseconds(50));
  EXPECT_EQ(uploadsLeft(), 0u);
  EXPECT_FALSE(exists(doc("cut.mp4")));
}

TEST_F(WebFileResourceTest, DeletesOnlyWhatThePageMayReach) {
  for (const char* name : {"record", ".hidden", "Locked", "Locked%2Fc.mp4", "..%2Foutside%2Fsecret.txt", "escape"}) {
    const auto r = curl({"--path-as-is", "-d", "_method=DELETE", url(std::string("/files/") + name)});
    EXPECT_EQ(r.status, 404) << name;
  }
  EXPECT_EQ(readFile(doc("record")), "records");
  EXPECT_EQ(readFile(doc(".hidden")), "dot");
  EXPECT_EQ(readFile(doc("Locked/c.mp4")), "locked");
  EXPECT_EQ(readFile(tmp.file("outside/secret.txt")), "secret");
  EXPECT_TRUE(exists(doc("escape")));

  progress.clear();
  EXPECT_EQ(curl({"-d", "_method=delete", url("/files/a%20b.mp4")}).status, 302);
  EXPECT_FALSE(exists(doc("a b.mp4")));
  EXPECT_EQ(progress, (std::vector<std::string>{"0.000000", "1.000000"}));
  EXPECT_EQ(curl({"-d", "_method=delete", url("/files/sub")}).status, 302);
  EXPECT_FALSE(exists(doc("sub")));
  EXPECT_EQ(curl({url("/files")}).body.find("sub"), std::string::npos);
}

TEST_F(WebFileResourceTest, A100MegabyteUploadStreamsWithCoalescedProgress) {
  const std::string source = tmp.file("big.bin");
  {
    std::string block(1 << 20, '\0');
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 131 + i / 977) & 0xFF);
    int fd = ::open(source.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    for (int i = 0; i < 100; ++i) {
      block[0] = static_cast<char>(i);  // every MiB differs
      ASSERT_EQ(::write(fd, block.data(), block.size()), static_cast<ssize_t>(block.size()));
    }
    ::close(fd);
  }
  const auto r = curl({"-F", "newfile=@" + source + ";filename=big.bin", url("/files")});
  EXPECT_EQ(r.status, 302);
  EXPECT_TRUE(sameFile(doc("big.bin"), source));
  ASSERT_GE(progress.size(), 2u);
  EXPECT_EQ(progress.back(), "1.000000");
  // Coalesced: far fewer than one per body piece; and never going back.
  EXPECT_LT(progress.size(), 400u);
  for (size_t i = 1; i < progress.size(); ++i) EXPECT_LE(std::stod(progress[i - 1]), std::stod(progress[i]));
  EXPECT_EQ(uploadsLeft(), 0u);
}

TEST_F(WebFileResourceTest, StartFailsClearlyWhenThePortIsTaken) {
  net::HttpServer second;
  second.setPort(server.port());
  std::string error;
  EXPECT_FALSE(second.start(&error));
  EXPECT_FALSE(second.isRunning());
  EXPECT_NE(error.find(std::to_string(server.port())), std::string::npos) << error;
  // The first one still serves.
  EXPECT_EQ(curl({url("/files/a.mp4")}).status, 200);
  server.stop();
  EXPECT_FALSE(server.isRunning());
  EXPECT_NE(curl({url("/files")}).exit, 0);
}

}  // namespace
