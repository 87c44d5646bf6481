#include <gtest/gtest.h>

#include "platform/base/UrlText.h"

namespace {

struct CredentialCase {
  const char* text;
  const char* shown;
};

// Every place an address's user name and password could hide, and texts
// that only look like one.
const CredentialCase kCredentialCases[] = {
    {"http://user:secret@example.org/live.m3u8", "http://example.org/live.m3u8"},
    {"rtsp://admin:pa%40ss@10.0.0.2:554/stream", "rtsp://10.0.0.2:554/stream"},
    {"http://user@host", "http://host"},
    {"http://u:p@host?x=a@b", "http://host?x=a@b"},
    {"http://host/path@not-credentials", "http://host/path@not-credentials"},
    {"http://a:b@c@host/x", "http://host/x"},
    {"News (http://me:pw@tv.example/ch1) and https://x:y@radio.example",
     "News (http://tv.example/ch1) and https://radio.example"},
    {"My favourite stream", "My favourite stream"},
    {"mail me@home", "mail me@home"},
    {"", ""},
    {"://@", "://"},
    {"http://", "http://"},
};

TEST(UrlTextTest, CredentialsNeverSurviveInTheShownText) {
  for (const CredentialCase& c : kCredentialCases) {
    const std::string shown = base::url::withoutCredentials(c.text);
    EXPECT_EQ(shown, c.shown) << c.text;
    EXPECT_EQ(shown.find("secret"), std::string::npos);
    EXPECT_EQ(base::url::withoutCredentials(shown), shown) << "stripping twice changes nothing: " << c.text;
  }
}

TEST(UrlTextTest, SchemeNeedsLettersAndTheSeparator) {
  EXPECT_TRUE(base::url::hasScheme("http://h"));
  EXPECT_TRUE(base::url::hasScheme("rtmp+x.y-z://h"));
  EXPECT_FALSE(base::url::hasScheme("/srv/media/a.mp4"));
  EXPECT_FALSE(base::url::hasScheme("1http://h"));
  EXPECT_FALSE(base::url::hasScheme("http:/h"));
  EXPECT_FALSE(base::url::hasScheme(""));
}

}  // namespace
