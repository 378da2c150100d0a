#include "client/src/updater/update_base_url.h"

#include <gtest/gtest.h>

namespace qm::client::updater {
namespace {

constexpr char kNotUrl[] = "Некорректный адрес обновлений";
constexpr char kNotHttps443[] = "Для обновлений нужен HTTPS-адрес сервера на порту 443 без пути";

TEST(UpdateBaseUrl, AcceptsOnlyAnHttpsHostOnPort443WithoutPath) {
  struct Case {
    const char* address;
    const char* origin_or_error;
    bool accepted;
  };
  const Case cases[] = {
      {"https://chat.example.org", "https://chat.example.org", true},
      {"https://chat.example.org/", "https://chat.example.org", true},
      {"https://chat.example.org:443/", "https://chat.example.org", true},
      {"HTTPS://Chat.Example.ORG", "https://chat.example.org", true},
      {"  https://chat.example.org/ ", "https://chat.example.org", true},
      {"https://chat.example.org\n", "https://chat.example.org", true},
      {"\u00a0https://chat.example.org\u3000", "https://chat.example.org", true},
      {"https://[::1]/", "https://[::1]", true},
      {"https://127.0.0.1", "https://127.0.0.1", true},
      {"http://chat.example.org", kNotHttps443, false},
      {"https://chat.example.org:8443", kNotHttps443, false},
      {"https://chat.example.org/api", kNotHttps443, false},
      {"https://chat.example.org/?", kNotHttps443, false},
      {"https://chat.example.org/?a=1", kNotHttps443, false},
      {"https://chat.example.org/#", kNotHttps443, false},
      {"https://chat.example.org/#top", kNotHttps443, false},
      {"https://user@chat.example.org", kNotHttps443, false},
      {"https://user:secret@chat.example.org", kNotHttps443, false},
      {"https://:secret@chat.example.org", kNotHttps443, false},
      {"ftp://chat.example.org", kNotHttps443, false},
      {"", kNotUrl, false},
      {"   ", kNotUrl, false},
      {"https://chat example.org", kNotUrl, false},
      {"chat.example.org", kNotUrl, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    const auto base = update_base_url(c.address);
    if (c.accepted) {
      ASSERT_TRUE(base) << base.error();
      EXPECT_EQ(base->origin, c.origin_or_error);
      EXPECT_EQ("https://" + base->host, base->origin);
    } else {
      ASSERT_FALSE(base);
      EXPECT_EQ(base.error(), c.origin_or_error);
    }
  }
}

}  // namespace
}  // namespace qm::client::updater
