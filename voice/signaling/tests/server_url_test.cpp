/*
 * Table test of check_voice_server_url: each address is either accepted or refused as a Server
 * error with an exact text. The cases cover HTTPS with port and path, and plain HTTP to the three
 * loopback names. Refusals cover other hosts, other schemes, credentials, a query, a fragment, and
 * text that is not a URL.
 */
#include "voice/signaling/server_url.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace qm::voice {
namespace {

struct UrlCase {
  const char* url;
  std::optional<std::string> refusal;  // the Server text, or nullopt when accepted
};

constexpr const char* kNeedsHttps = "Для голосового сервера требуется HTTPS";
constexpr const char* kNotAUrl = "Некорректный адрес сервера";

class VoiceServerUrl : public ::testing::TestWithParam<UrlCase> {};

TEST_P(VoiceServerUrl, IsAcceptedOrRefusedWithItsText) {
  const auto& param = GetParam();
  auto checked = check_voice_server_url(param.url);
  if (!param.refusal) {
    EXPECT_TRUE(checked) << describe_voice_error(checked.error());
    return;
  }
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().kind(), VoiceError::Kind::server);
  EXPECT_EQ(checked.error().text(), *param.refusal);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VoiceServerUrl,
    ::testing::Values(
        UrlCase{"https://voice.example", std::nullopt},
        UrlCase{"https://voice.example:8443/base/", std::nullopt},
        UrlCase{"http://localhost:9000", std::nullopt}, UrlCase{"http://127.0.0.1", std::nullopt},
        UrlCase{"http://[::1]:8080", std::nullopt}, UrlCase{"http://voice.example", kNeedsHttps},
        UrlCase{"http://127.0.0.2", kNeedsHttps}, UrlCase{"ftp://voice.example", kNeedsHttps},
        UrlCase{"https://user@voice.example", kNeedsHttps},
        UrlCase{"https://:secret@voice.example", kNeedsHttps},
        UrlCase{"https://voice.example/?q=1", kNeedsHttps},
        UrlCase{"https://voice.example/#top", kNeedsHttps}, UrlCase{"voice.example", kNotAUrl},
        UrlCase{"", kNotAUrl}));

}  // namespace
}  // namespace qm::voice
