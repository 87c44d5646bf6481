#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/base/FileManager.h"
#include "platform/net/PostBodyReader.h"
#include "tests/support/TempDir.h"

namespace {

using net::DocumentsFolder;
using net::PostBodyReader;
using testsupport::readFile;

const char* kType = "multipart/form-data; boundary=----Xb0undary";

std::string form(const std::string& content,
                 const std::string& disposition = "form-data; name=\"newfile\"; filename=\"clip.mp4\"") {
  return "------Xb0undary\r\nContent-Disposition: " + disposition + "\r\nContent-Type: video/mp4\r\n\r\n" + content +
         "\r\n------Xb0undary\r\nContent-Disposition: form-data; name=\"other\"\r\n\r\nvalue"
         "\r\n------Xb0undary--\r\n";
}

struct Result {
  std::map<std::string, std::string> parameters;
  std::optional<std::string> upload;  // its bytes
  std::vector<std::string> started;
  size_t filesLeft = 0;
};

Result read(const std::string& type, const std::vector<std::string_view>& pieces, bool finish = true,
            const std::string& agent = "Mozilla/5.0") {
  testsupport::TempDir dir;
  Result result;
  {
    PostBodyReader reader(type, agent, [&] { return DocumentsFolder::createTempFileIn(dir.path()); });
    reader.onUploadStarted = [&](const std::string& name) { result.started.push_back(name); };
    for (auto p : pieces) reader.feed(p);
    if (finish) reader.finish();
    result.parameters = reader.parameters();
    if (auto path = reader.completedUpload()) result.upload = readFile(*path);
  }
  // Whatever was not taken is gone once the reader is.
  result.filesLeft = base::FileManager::defaultManager().contentsOfDirectory(dir.path())->size();
  return result;
}

TEST(PostBodyReaderTest, AMultipartBodySplitAtEveryOffsetReadsTheSame) {
  // Content that nearly holds the delimiter, CR LF runs and a NUL.
  const std::string content = std::string("ab\r\n------Xb0undar\r\n\r\r\n--") + std::string(1, '\0') + "end\r";
  const std::string body = form(content);
  const Result whole = read(kType, {body});
  ASSERT_EQ(whole.upload, content);
  EXPECT_EQ(whole.parameters, (std::map<std::string, std::string>{{"newfile", "clip.mp4"}}));
  EXPECT_EQ(whole.started, std::vector<std::string>{"clip.mp4"});
  for (size_t cut = 0; cut <= body.size(); ++cut) {
    const std::string_view b = body;
    const Result split = read(kType, {b.substr(0, cut), b.substr(cut)});
    EXPECT_EQ(split.upload, content) << "cut at " << cut;
    EXPECT_EQ(split.parameters, whole.parameters) << "cut at " << cut;
    EXPECT_EQ(split.started, whole.started) << "cut at " << cut;
  }
  std::vector<std::string_view> bytes;
  for (size_t i = 0; i < body.size(); ++i) bytes.push_back(std::string_view(body).substr(i, 1));
  EXPECT_EQ(read(kType, bytes).upload, content);
}

TEST(PostBodyReaderTest, BodiesWithoutTheirClosingDelimiterLeaveNothing) {
  const std::string body = form("0123456789");
  const size_t cut = body.find("\r\n------Xb0undary\r\n");
  for (bool finish : {true, false}) {
    const Result r = read(kType, {std::string_view(body).substr(0, cut + 3)}, finish);
    EXPECT_FALSE(r.upload);
    EXPECT_EQ(r.filesLeft, 0u);
  }
  const Result bad = read(kType, {"garbage before\r\n" + body});
  EXPECT_FALSE(bad.upload);
  EXPECT_TRUE(bad.parameters.empty());
  EXPECT_TRUE(bad.started.empty());
  EXPECT_EQ(bad.filesLeft, 0u);
}

TEST(PostBodyReaderTest, PartNamesFollowTheFormAndTheOldBrowserRule) {
  struct Case {
    const char* disposition;
    const char* agent;
    const char* field;
    const char* file;
  } cases[] = {
      {"form-data; name=\"newfile\"; filename=\"a b.mp4\"", "Mozilla/5.0", "newfile", "a b.mp4"},
      {"form-data; name=newfile; filename=plain.mkv", "Mozilla/5.0", "newfile", "plain.mkv"},
      {"form-data; name=\"newfile\"; filename=\"say \\\"hi\\\".mp4\"", "x", "newfile", "say \\\"hi\\\".mp4"},
      {"form-data; name=\"newfile\"; filename=\"D:\\Movies\\clip.avi\"",
       "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)", "newfile", "clip.avi"},
      {"form-data; name=\"newfile\"; filename=\"D:\\Movies\\clip.avi\"", "Mozilla/5.0", "newfile",
       "D:\\Movies\\clip.avi"},
      {"form-data; name=\"newfile\"; filename=\"\xE4\xB8\xAD.mp4\"", "x", "newfile", "\xE4\xB8\xAD.mp4"},
      {"form-data; name=\"title\"", "x", "title", ""},
  };
  for (const auto& c : cases) {
    std::string field, file;
    PostBodyReader::partNames(std::string("Content-Disposition: ") + c.disposition + "\r\nContent-Type: a/b", c.agent,
                              &field, &file);
    EXPECT_EQ(field, c.field) << c.disposition;
    EXPECT_EQ(file, c.file) << c.disposition;
  }
  EXPECT_EQ(PostBodyReader::boundaryOf("multipart/form-data; boundary=\"q;x\""), "q");
  EXPECT_EQ(PostBodyReader::boundaryOf("Multipart/Form-Data; charset=x; boundary=abc"), "abc");
  EXPECT_EQ(PostBodyReader::boundaryOf("application/x-www-form-urlencoded"), "");
}

TEST(PostBodyReaderTest, BrowserEscapesOfQuotesAndLineBreaksInFileNamesAreDecoded) {
  // Browsers send '"', CR and LF in a file name as %22, %0D, %0A; any other
  // '%' is the user's own.
  struct Case {
    const char* sent;
    const char* stored;
  } cases[] = {
      {"say %22hi%22 100%.bin", "say \"hi\" 100%.bin"},
      {"a%0D%0Ab.bin", "a\r\nb.bin"},
      {"lower %0d%0a%22.bin", "lower \r\n\".bin"},
      {"50%25 %2F %20 %2e%2e.bin", "50%25 %2F %20 %2e%2e.bin"},
      {"end%2", "end%2"},
      {"%%22", "%\""},
  };
  for (const auto& c : cases) {
    std::string field, file;
    PostBodyReader::partNames(std::string("Content-Disposition: form-data; name=\"newfile\"; filename=\"") + c.sent +
                                  "\"\r\nContent-Type: a/b",
                              "Mozilla/5.0", &field, &file);
    EXPECT_EQ(file, c.stored) << c.sent;
  }
}

TEST(PostBodyReaderTest, UrlEncodedPairsSurviveAnySplit) {
  const std::string body = "_METHOD=delete&a=b=c&x=1+2%20&&plain";
  for (size_t cut = 0; cut <= body.size(); ++cut) {
    const Result r = read("application/x-www-form-urlencoded",
                          {std::string_view(body).substr(0, cut), std::string_view(body).substr(cut)});
    EXPECT_EQ(r.parameters, (std::map<std::string, std::string>{{"_method", "delete"}, {"x", "1+2%20"}})) << cut;
    EXPECT_FALSE(r.upload);
  }
}

}  // namespace
