/*
 * Checks connect_and_login, which asks for a challenge, signs it with the identity and proves it
 * to get a session. The challenge is refused before any signing unless its nonce is exactly 64 hex
 * digits (either case) and its origin equals the server URL. The session is refused unless the
 * returned user id equals the identity's account id. Redirects and silent servers fail the login.
 * TLS trust uses a certificate pinned to one exact address, and trust roots are read lazily, once.
 * Each test runs the login as a task on its runtime and reads the task's result.
 */
#include "client/src/network/login.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <string>

#include "client/build_config.h"
#include "http/testing/test_certificate.h"
#include "http/testing/test_server.h"
#include "platform/testing/temp_folder.h"
#include "test_support.h"

namespace qm::client::network {
namespace {

using namespace std::chrono_literals;
using http::testing::ReceivedRequest;
using http::testing::TestReply;
using http::testing::TestServer;

// Changes case byte by byte. It gives an upper-case nonce and an account id that differs from the
// real one only in case.
std::string upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

class LoginTest : public ::testing::Test {
 protected:
  // The wait is only a guard against a hang. The result is read from the join event after it and
  // unwrapped twice to get the login's own result.
  ApiResult<ServerSession> log_in(const std::string& server_url,
                                  const ConnectionSettings& settings) {
    auto task = runtime_.spawn(connect_and_login(settings, server_url, "Алиса", identity_));
    // A guard against a hang, not a measurement.
    EXPECT_TRUE(task.wait_for(30s));
    return task.join_event().poll().value().value();
  }

  // Defaults to the shared steady clock, which is static, so the stored pointer stays valid in
  // every test.
  ConnectionSettings settings(const runtime::Clock& clock = real_time_) {
    ConnectionSettings connection;
    connection.clock = &clock;
    return connection;
  }

  static inline runtime::SteadyClock real_time_;
  // One identity per test. Every login in the test signs with it, so the account id checked below
  // stays the same.
  std::shared_ptr<const identity::Identity> identity_ =
      std::make_shared<const identity::Identity>(identity::Identity::generate());
  runtime::Runtime runtime_ = runtime::Runtime::create().value();
};

TEST_F(LoginTest, ChecksTheChallengeAndTheAccountBeforeTrustingTheSession) {
  struct Case {
    const char* name;
    std::string origin_suffix;
    std::string nonce;
    std::string user_id;
    std::string expected_error;  // empty: the login succeeds
  };
  const std::string account = identity_->account_id();
  // 64 hex digits: the only nonce length accepted.
  const std::string nonce(64, 'a');
  // 62 and 66 digits fail on length and 63 fails as an odd count; a 'g' fails as non-hex. An
  // origin with a trailing "/" no longer equals the server URL. An upper-cased account id counts
  // as another account, so the id comparison is case-sensitive.
  const Case cases[] = {
      {"upper-case nonce", "", upper(nonce), account, ""},
      {"origin with a slash", "/", nonce, account,
       "Адрес сервера не совпадает с подписываемым запросом"},
      {"62 digits", "", std::string(62, 'a'), account, "Некорректный запрос авторизации"},
      {"66 digits", "", std::string(66, 'a'), account, "Некорректный запрос авторизации"},
      {"odd digits", "", std::string(63, 'a'), account, "Некорректный запрос авторизации"},
      {"not hexadecimal", "", std::string(63, 'a') + "g", account,
       "Некорректный запрос авторизации"},
      {"other account", "", nonce, upper(account), "Сервер вернул другой идентификатор аккаунта"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string origin;
    // Answers the challenge request with the case's nonce and origin, and any other request with a
    // session. origin is captured by reference because it is known only after the server starts.
    TestServer server([&](const ReceivedRequest& request) {
      if (request.target == "/v1/auth/challenge") {
        return TestReply{.body = R"({"challenge_id":"ch1","nonce":")" + c.nonce +
                                 R"(","origin":")" + origin + c.origin_suffix + R"("})"};
      }
      return TestReply{.body = R"({"token":"t","user":{"id":")" + c.user_id +
                               R"(","is_admin":false}})"};
    });
    origin = server.origin();
    auto session = log_in(origin, settings());
    if (c.expected_error.empty()) {
      ASSERT_TRUE(session);
      EXPECT_EQ(session->token, "t");
      EXPECT_EQ(session->server_url, origin);
      const auto requests = server.requests();
      ASSERT_EQ(requests.size(), 2U);
      // The prefix {"public_key":" is 15 characters, so substr(15, 64) takes a 64-character key.
      // Equality then shows the first body holds that key and nothing else.
      EXPECT_EQ(requests[0].body, R"({"public_key":")" + requests[0].body.substr(15, 64) + R"("})");
      // Keys in byte order, and no Authorization header on either login request.
      EXPECT_TRUE(requests[1].body.starts_with(R"({"challenge_id":"ch1","nickname":"Алиса",)"
                                               R"("public_key":")"));
      EXPECT_NE(requests[1].body.find(R"(","signature":")"), std::string::npos);
      EXPECT_EQ(requests[0].authorization, "");
      EXPECT_EQ(requests[1].authorization, "");
    } else {
      ASSERT_FALSE(session);
      EXPECT_EQ(session.error(), (ApiError{c.expected_error, 0}));
      // Nothing is signed or sent for a challenge that fails its checks.
      if (c.user_id == account) {
        EXPECT_EQ(server.requests().size(), 1U);
      }
    }
  }
}

TEST_F(LoginTest, RedirectsAndSilenceFailTheLogin) {
  // The 302 is not followed; its status and phrase become the error.
  TestServer redirecting([](const ReceivedRequest&) {
    return TestReply{.status = 302, .headers = {{"Location", "https://elsewhere.invalid/"}}};
  });
  auto redirected = log_in(redirecting.origin(), settings());
  ASSERT_FALSE(redirected);
  EXPECT_EQ(redirected.error(), (ApiError{"Ошибка сервера (302 Found)", 302}));

  // Each login request has 12 s, less than the client's 35 s.
  TestServer silent([](const ReceivedRequest&) { return TestReply{.never_answer = true}; });
  // Manual time. The request must arrive before the advance so its 12 s timer is already running;
  // 12 s is exactly enough for it to time out.
  runtime::ManualClock clock;
  auto connection = settings(clock);
  auto task = runtime_.spawn(connect_and_login(connection, silent.origin(), "Алиса", identity_));
  silent.wait_for_requests(1);
  clock.advance(12s);
  ASSERT_TRUE(task.wait_for(30s));
  auto timed_out = task.join_event().poll().value().value();
  ASSERT_FALSE(timed_out);
  EXPECT_EQ(timed_out.error(), (ApiError{"Сервер не ответил вовремя", 0}));
}

TEST_F(LoginTest, BuiltInCertificateIsTrustedForTheDefaultAddressOnly) {
  const auto certificate = http::testing::make_test_certificate();
  platform::testing::TempFolder folder;
  platform::testing::write_text(folder / "server.pem", certificate.certificate);
  platform::testing::write_text(folder / "server.key", certificate.private_key);
  testing::DevServer server(
      devserver::TlsFiles{(folder / "server.pem").string(), (folder / "server.key").string()});
  auto pinned = settings();
  // Public roots, plus the test certificate pinned to this server's exact origin.
  pinned.trust = {http::public_roots(), server.origin(),
                  http::TrustAnchors::from_pem(certificate.certificate).value()};

  auto session = log_in(server.origin(), pinned);
  ASSERT_TRUE(session) << session.error().message;
  EXPECT_EQ(session->user.id, identity_->account_id());

  auto elsewhere = pinned;
  // One added "/" makes the pin not match, so the certificate is not trusted and the TLS
  // connection fails.
  elsewhere.trust.pinned_server_url = server.origin() + "/";
  auto refused = log_in(server.origin(), elsewhere);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), (ApiError{"Нет соединения с сервером", 0}));
}

TEST_F(LoginTest, RootsAreReadAtTheFirstHttpsLoginOnceForAllLogins) {
  const auto certificate = http::testing::make_test_certificate();
  platform::testing::TempFolder folder;
  platform::testing::write_text(folder / "server.pem", certificate.certificate);
  platform::testing::write_text(folder / "server.key", certificate.private_key);
  std::atomic<int> reads = 0;
  auto connection = settings();
  // The roots are a callback that counts its calls and returns the test certificate, so they can
  // verify the secure server.
  connection.trust.roots = http::TrustAnchors::on_first_use([&] {
    ++reads;
    return std::string_view(certificate.certificate);
  });

  testing::DevServer plain;
  // A plain HTTP login never reads the roots.
  ASSERT_TRUE(log_in(plain.origin(), connection));
  EXPECT_EQ(reads, 0);

  testing::DevServer secure(
      devserver::TlsFiles{(folder / "server.pem").string(), (folder / "server.key").string()});
  // Three HTTPS logins read the roots once in all.
  for (int login = 0; login < 3; ++login) {
    auto session = log_in(secure.origin(), connection);
    ASSERT_TRUE(session) << session.error().message;
  }
  EXPECT_EQ(reads, 1);
}

// The built-in settings pin only the default server URL and keep the given clock.
TEST(ConnectionSettingsTest, BuiltInSettingsPinOnlyTheDefaultAddress) {
  runtime::SteadyClock clock;
  const auto settings = built_in_connection_settings(clock);
  EXPECT_EQ(settings.trust.roots, http::public_roots());
  EXPECT_EQ(settings.trust.pinned_server_url, kDefaultServerUrl);
  // This build sets no certificate of its own for the default server.
  EXPECT_EQ(settings.trust.pinned_certificate != nullptr,
            std::string_view(kDefaultServerCertificate).find("BEGIN") != std::string_view::npos);
  EXPECT_EQ(settings.clock, &clock);
}

}  // namespace
}  // namespace qm::client::network
