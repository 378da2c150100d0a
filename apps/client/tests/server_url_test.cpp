/*
 * Checks check_server_url against a table where each case gives the input, whether it should pass,
 * and either the normalised origin or the exact error text. Accepted inputs come back trimmed and
 * lower-cased, without the default port 443 or a trailing slash or dot segment, with IPv6 loopback
 * compacted and non-ASCII hosts in punycode; rejected inputs get one of two messages.
 */
#include <gtest/gtest.h>

#include <string>

#include "client/src/profile/profile.h"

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
  // A parsable URL of the wrong shape gets bad_form: a path, query, fragment, user info, plain
  // HTTP off loopback or another scheme. Text that does not parse at all gets unparsable,
  // including an out-of-range port or a space in the host.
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
      {"https://пример.рф", "https://xn--e1afmkfd.xn--p1ai", true},
      {"https://Пример.РФ:8443/", "https://xn--e1afmkfd.xn--p1ai:8443", true},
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
    // ASSERT rather than EXPECT, because the next line reads the value or the error according to
    // c.ok, and that is only valid when the alternative matches.
    ASSERT_EQ(result.has_value(), c.ok) << c.text;
    EXPECT_EQ(c.ok ? *result : result.error(), c.expected) << c.text;
  }
}

}  // namespace
}  // namespace qm::client
