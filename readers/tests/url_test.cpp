#include "readers/url.h"

#include <gtest/gtest.h>

#include <string>

namespace qm::readers {
namespace {

TEST(Url, NormalisesAddressesAsBrowsersDo) {
  struct Case {
    std::string text;
    std::string host;
  };
  const Case cases[] = {
      {"http://127.1/", "127.0.0.1"},
      {"http://0x7f.0.0.1/", "127.0.0.1"},
      {"http://2130706433/", "127.0.0.1"},
      {"http://[::ffff:192.168.0.1]/", "[::ffff:c0a8:1]"},
      {"http://[1:0:0:2:0:0:0:3]/", "[1:0:0:2::3]"},
      {"https://EXAMPLE.com./", "example.com."},
  };
  for (const auto& c : cases) {
    auto url = parse_url(c.text);
    ASSERT_TRUE(url) << c.text;
    EXPECT_EQ(url->host, c.host) << c.text;
  }
  EXPECT_FALSE(parse_url("http://256.0.0.1/"));
  EXPECT_FALSE(parse_url("http://[::1::2]/"));
}

TEST(UrlSafeToken, AllowsOnlyLettersDigitsHyphenAndUnderscore) {
  EXPECT_TRUE(is_url_safe_token(""));
  EXPECT_TRUE(is_url_safe_token("abc_DEF-019"));
  EXPECT_FALSE(is_url_safe_token("a b"));
  EXPECT_FALSE(is_url_safe_token("a.b"));
  EXPECT_FALSE(is_url_safe_token("a/b"));
  EXPECT_FALSE(is_url_safe_token("ключ"));
}

}  // namespace
}  // namespace qm::readers
