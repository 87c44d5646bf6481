#include "platform/curl/LazyLibraries.h"

#include <curl/curl.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

bool curlMapped() {
  void* handle = dlopen(curl::LazyLibraries::shared().files()[0], RTLD_LAZY | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle != nullptr;
}

// libcurl is mapped at its first call, not before, and the first calls
// reach it with their arguments, variadic ones included.
TEST(CurlLazyLibrariesTest, LoadsOnTheFirstCallWithTheArguments) {
  if (curl::LazyLibraries::shared().isLoaded() && curlMapped()) GTEST_SKIP() << "libcurl is linked directly";
  EXPECT_FALSE(curlMapped()) << "libcurl was loaded before its first use";

  CURLU* url = curl_url();
  ASSERT_NE(url, nullptr);
  EXPECT_TRUE(curl::LazyLibraries::shared().isLoaded());
  EXPECT_TRUE(curlMapped());
  ASSERT_EQ(curl_url_set(url, CURLUPART_URL, "http://example.invalid:8080/a/b?x=1", 0), CURLUE_OK);
  char* host = nullptr;
  ASSERT_EQ(curl_url_get(url, CURLUPART_HOST, &host, 0), CURLUE_OK);
  EXPECT_STREQ(host, "example.invalid");
  curl_free(host);
  curl_url_cleanup(url);

  CURL* easy = curl_easy_init();
  ASSERT_NE(easy, nullptr);
  int marker = 0;
  EXPECT_EQ(curl_easy_setopt(easy, CURLOPT_PRIVATE, &marker), CURLE_OK);
  void* back = nullptr;
  EXPECT_EQ(curl_easy_getinfo(easy, CURLINFO_PRIVATE, &back), CURLE_OK);
  EXPECT_EQ(back, &marker);
  curl_easy_cleanup(easy);
}

// An object destroyed as the program exits may make the first call of an
// entry; the libraries' bookkeeping outlives it.
struct CleansUpAtExit {
  ~CleansUpAtExit() { curl_slist_free_all(curl_slist_append(nullptr, "a")); }
};

TEST(CurlLazyLibrariesTest, FirstCallFromADestructorAtExit) {
  EXPECT_EXIT(
      {
        static CleansUpAtExit cleanup;  // made before the libraries' bookkeeping, so destroyed after it
        curl_easy_cleanup(curl_easy_init());
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
