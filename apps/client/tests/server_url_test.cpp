#include <gtest/gtest.h>

#include <string>

#include "profile.h"
#include "url.h"

namespace qm::client {
namespace {

TEST(ServerUrl, AcceptsHttpsOriginsAndLocalHttp) {
  const std::string bad_form = "Нужен HTTPS-адрес без пути; HTTP разрешён только для localhost";
  const std::string unparsable = "Некорректный адрес сервера";
  struct Case {
    std::string text;
    std::string expected;
    bool ok;
  };
  const Case cases[] = {
      {"https://chat.example.org/", "https://chat.example.org", true},
      {"  https://Chat.Example.ORG  ", "https://chat.example.org", true},
      {"https://chat.example.org:443", "https://chat.example.org", true},
      {"https://chat.example.org:8443/", "https://chat.example.org:8443", true},
      {"http://localhost:8080", "http://localhost:8080", true},
      {"http://127.0.0.1:9000/", "http://127.0.0.1:9000", true},
      {"http://[::1]:9000", "http://[::1]:9000", true},
      {"http://[0:0::1]", "http://[::1]", true},
      {"https://chat.example.org/./", "https://chat.example.org", true},
      {"https://chat.example.org/api", bad_form, false},
      {"http://chat.example.org", bad_form, false},
      {"https://user@chat.example.org", bad_form, false},
      {"https://:pw@chat.example.org", bad_form, false},
      {"https://chat.example.org/?x=1", bad_form, false},
      {"https://chat.example.org/#x", bad_form, false},
      {"ftp://chat.example.org", bad_form, false},
      {"server", unparsable, false},
      {"", unparsable, false},
      {"https://", unparsable, false},
      {"https://chat.example.org:99999", unparsable, false},
      {"https://bad host", unparsable, false},
  };
  for (const auto& c : cases) {
    auto result = check_server_url(c.text);
    ASSERT_EQ(result.has_value(), c.ok) << c.text;
    EXPECT_EQ(c.ok ? *result : result.error(), c.expected) << c.text;
  }
}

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
  EXPECT_FALSE(parse_url("https://пример.рф/"));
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
}  // namespace qm::client
