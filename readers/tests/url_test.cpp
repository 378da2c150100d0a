/*
 * Checks parse_url against browser-style parsing: numeric and shorthand IPv4 hosts, IPv6
 * compression, case and trailing-dot handling, default ports, credentials, empty query or
 * fragment, and inputs that must fail. Each vector compares every parsed component, so a change to
 * any one of them shows up here. The last test covers the character set of is_url_safe_token.
 */
#include "readers/url.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace qm::readers {
namespace {

TEST(Url, NormalisesAddressesAsBrowsersDo) {
  struct Case {
    std::string text;
    std::string host;
  };
  // 127.1 shows the last part filling the remaining bytes, and 2130706433 is 127 * 16777216 + 1,
  // the whole address as one number. In 1:0:0:2:0:0:0:3 the longer zero run is the one shortened
  // to ::.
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
  // Each IPv4 part must fit its byte, so 256 fails, and an IPv6 address may hold only one ::.
  EXPECT_FALSE(parse_url("http://256.0.0.1/"));
  EXPECT_FALSE(parse_url("http://[::1::2]/"));
}

// The update client's URL cases, expectations taken once from a conforming implementation
// (Node.js 20's URL). No port means the scheme's default; a present but empty query or fragment
// ("?" or "#" alone) is "" rather than none.
TEST(Url, UpdateUrlVectors) {
  // Components as the test expects them: port is empty when the URL gives none or gives the
  // scheme's default, and query and fragment are empty optionals only when their marker is absent.
  struct Expected {
    std::string scheme;
    std::string username;
    std::string password;
    std::string host;
    std::optional<std::uint16_t> port;
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;
  };
  const std::pair<std::string, std::optional<Expected>> cases[] = {
      {"https://updates.example.org/files/Quillmoor-Setup.exe?v=0.2.8",
       Expected{"https",
                "",
                "",
                "updates.example.org",
                {},
                "/files/Quillmoor-Setup.exe",
                "v=0.2.8",
                {}}},
      {"https://UPDATES.Example.ORG./setup.exe",
       Expected{"https", "", "", "updates.example.org.", {}, "/setup.exe", {}, {}}},
      {"https://updates.example.org:443/setup.exe",
       Expected{"https", "", "", "updates.example.org", {}, "/setup.exe", {}, {}}},
      {"https://updates.example.org:0443/setup.exe",
       Expected{"https", "", "", "updates.example.org", {}, "/setup.exe", {}, {}}},
      {"https://updates.example.org:/setup.exe",
       Expected{"https", "", "", "updates.example.org", {}, "/setup.exe", {}, {}}},
      {"https://updates.example.org:8443/setup.exe",
       Expected{"https", "", "", "updates.example.org", 8443, "/setup.exe", {}, {}}},
      {"http://updates.example.org:80/setup.exe",
       Expected{"http", "", "", "updates.example.org", {}, "/setup.exe", {}, {}}},
      {"https://user@updates.example.org/setup.exe",
       Expected{"https", "user", "", "updates.example.org", {}, "/setup.exe", {}, {}}},
      {"https://:pw@updates.example.org/setup.exe",
       Expected{"https", "", "pw", "updates.example.org", {}, "/setup.exe", {}, {}}},
      {"https://user:pw@updates.example.org/setup.exe",
       Expected{"https", "user", "pw", "updates.example.org", {}, "/setup.exe", {}, {}}},
      {"https://@updates.example.org/setup.exe",
       Expected{"https", "", "", "updates.example.org", {}, "/setup.exe", {}, {}}},
      {"https:\\\\updates.example.org\\files\\setup.exe",
       Expected{"https", "", "", "updates.example.org", {}, "/files/setup.exe", {}, {}}},
      {"https:updates.example.org/setup.exe",
       Expected{"https", "", "", "updates.example.org", {}, "/setup.exe", {}, {}}},
      {"https:///setup.exe", Expected{"https", "", "", "setup.exe", {}, "/", {}, {}}},
      {"https://updates.example.org/setup.exe?",
       Expected{"https", "", "", "updates.example.org", {}, "/setup.exe", "", {}}},
      {"https://updates.example.org/setup.exe#",
       Expected{"https", "", "", "updates.example.org", {}, "/setup.exe", {}, ""}},
      {"https://updates.example.org/setup.exe?#",
       Expected{"https", "", "", "updates.example.org", {}, "/setup.exe", "", ""}},
      {"https://updates.example.org/a/../setup.exe?x=1#y",
       Expected{"https", "", "", "updates.example.org", {}, "/setup.exe", "x=1", "y"}},
      {"  https://updates.example.org/setup.exe\n",
       Expected{"https", "", "", "updates.example.org", {}, "/setup.exe", {}, {}}},
      {"https://upd\tates.example.org/setup.exe",
       Expected{"https", "", "", "updates.example.org", {}, "/setup.exe", {}, {}}},
      {"https://127.1/setup.exe", Expected{"https", "", "", "127.0.0.1", {}, "/setup.exe", {}, {}}},
      {"https://0x7f.0.0.1/setup.exe",
       Expected{"https", "", "", "127.0.0.1", {}, "/setup.exe", {}, {}}},
      {"https://0177.0.0.1/setup.exe",
       Expected{"https", "", "", "127.0.0.1", {}, "/setup.exe", {}, {}}},
      {"https://2130706433/setup.exe",
       Expected{"https", "", "", "127.0.0.1", {}, "/setup.exe", {}, {}}},
      {"https://192.168.0.1./setup.exe",
       Expected{"https", "", "", "192.168.0.1", {}, "/setup.exe", {}, {}}},
      {"https://[::1]/setup.exe", Expected{"https", "", "", "[::1]", {}, "/setup.exe", {}, {}}},
      {"https://[0:0:0:0:0:0:0:1]:443/setup.exe",
       Expected{"https", "", "", "[::1]", {}, "/setup.exe", {}, {}}},
      {"https://[2001:DB8::A]:443/setup.exe",
       Expected{"https", "", "", "[2001:db8::a]", {}, "/setup.exe", {}, {}}},
      {"https://[::ffff:192.168.0.1]/setup.exe",
       Expected{"https", "", "", "[::ffff:c0a8:1]", {}, "/setup.exe", {}, {}}},
      {"https://[::1]:8443/setup.exe",
       Expected{"https", "", "", "[::1]", 8443, "/setup.exe", {}, {}}},
      {"https://", std::nullopt},
      {"https://updates.example.org:65536/setup.exe", std::nullopt},
      {"https://256.0.0.1/setup.exe", std::nullopt},
      {"https://[::1/setup.exe", std::nullopt},
      {"https://updates example.org/setup.exe", std::nullopt},
      {"https://updates.example.org%2F/setup.exe", std::nullopt},
      {"/setup.exe", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    const auto url = parse_url(text);
    // The ASSERT ends the test on a mismatch, so the dereferences of expected below run only when
    // both sides hold a value.
    ASSERT_EQ(url.has_value(), expected.has_value()) << text;
    if (!url) continue;
    EXPECT_EQ(url->scheme, expected->scheme) << text;
    EXPECT_EQ(url->username, expected->username) << text;
    EXPECT_EQ(url->password, expected->password) << text;
    EXPECT_EQ(url->host, expected->host) << text;
    // An empty port compares equal only to an empty one, so a default port kept as 443 would fail
    // here.
    EXPECT_EQ(url->port, expected->port) << text;
    EXPECT_EQ(url->path, expected->path) << text;
    EXPECT_EQ(url->query, expected->query) << text;
    EXPECT_EQ(url->fragment, expected->fragment) << text;
  }
}

// The empty token is accepted. Anything outside ASCII letters, digits, hyphen and underscore is
// refused, including letters of other scripts.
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
