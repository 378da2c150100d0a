/*
 * Tests the dev server's key-based login over its HTTP API. A client asks for a challenge for its
 * public key and signs a message built from the server origin and the challenge nonce. It then
 * trades that signature and a nickname for a session token. LoginTest shares one in-memory store
 * and a manual clock across calls, and builds the Api lazily so that a test can install other
 * settings first. The tests move the clock across challenge and session lifetimes and check the
 * HTTP status of later calls.
 */
#include "devserver/auth.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "devserver/api.h"
#include "devserver/limits.h"
#include "devserver/store.h"
#include "test_support.h"

namespace qm::devserver {
namespace {

using testing::call;
using testing::Identity;
using testing::login;
using testing::ManualClock;

// The origin the Api is configured with; a proof holds only when it signs exactly this string,
// byte for byte.
constexpr std::string_view kOrigin = "http://127.0.0.1:8080";

// Traced layout: a 17-byte tag, a zero byte at 17, the origin length as 8 big-endian bytes at
// 18..25 (0x14 = 20), the origin at 26..45, then the nonce from 46; 46 + 32 nonce bytes gives 78.
TEST(AuthProofMessage, LaysOutTagLengthOriginAndNonce) {
  Nonce nonce{};
  for (std::size_t i = 0; i < nonce.size(); ++i) {
    // Each position gets its own byte value, so a shifted or reversed nonce fails the final
    // comparison.
    nonce[i] = static_cast<std::uint8_t>(0xA0 + i);
  }
  const std::string origin = "https://example.org:";  // 20 bytes
  const auto message = build_auth_proof_message(origin, nonce);

  ASSERT_EQ(message.size(), 78u);
  EXPECT_EQ(std::string(message.begin(), message.begin() + 17), "Quillmoor/auth/v1");
  EXPECT_EQ(message[17], 0);
  EXPECT_EQ(to_hex(std::span(message).subspan(18, 8)), "0000000000000014");
  EXPECT_EQ(std::string(message.begin() + 26, message.begin() + 46), origin);
  EXPECT_TRUE(std::equal(nonce.begin(), nonce.end(), message.begin() + 46));
}

// Checks the id format: a fixed prefix followed by the 64 lower-case hex digits of the key's
// digest.
TEST(AuthProofMessage, AccountIdIsPrefixedSha256OfPublicKey) {
  const PublicKey zeros{};
  // SHA-256 of 32 zero bytes.
  EXPECT_EQ(account_id_from_public_key(zeros),
            "qm_66687aadf862bd776c8fc18b8e9f8e20089714856ee233b3902a591d0d5f2925");
}

class LoginTest : public ::testing::Test {
 protected:
  // An in-memory database gives every test an empty store of its own.
  LoginTest() : store_(Store::open(":memory:").value()) {}

  // Built on first use, so a test can emplace an Api with different settings before any request;
  // it reads the manual clock, so advance() moves server time.
  Api& api() {
    if (!api_) {
      api_.emplace(store_, Settings{.origin = std::string(kOrigin)}, clock_.clock());
    }
    return *api_;
  }

  testing::JsonReply challenge(const Identity& who) {
    return call(api(), Method::post, "/v1/auth/challenge", {},
                {{"public_key", who.public_key_hex()}});
  }

  // The signature covers signed_origin and the challenge's nonce, and the key sent is the
  // signer's, so a signer other than the challenged identity sends a mismatched key.
  testing::JsonReply prove(const nlohmann::json& challenge, const Identity& signer,
                           std::string_view signed_origin, std::string_view nickname = "Аня") {
    return call(api(), Method::post, "/v1/auth/prove", {},
                {{"challenge_id", challenge["challenge_id"]},
                 {"nickname", nickname},
                 {"public_key", signer.public_key_hex()},
                 {"signature", signer.sign(signed_origin, challenge["nonce"].get<std::string>())}});
  }

  // Declared before api_, so the clock and store are constructed before and destroyed after the
  // Api that uses them.
  ManualClock clock_;
  Store store_;
  std::optional<Api> api_;
  Identity alice_;
};

TEST_F(LoginTest, GoodProofGivesTokenForTheKeysAccount) {
  const auto issued = challenge(alice_);
  ASSERT_EQ(issued.status, 200u);
  EXPECT_EQ(issued.body["origin"], kOrigin);
  // The 32-byte nonce travels as 64 hex characters.
  EXPECT_EQ(issued.body["nonce"].get<std::string>().size(), 64u);

  // Padded with spaces; /v1/me later returns the nickname trimmed.
  const auto session = prove(issued.body, alice_, kOrigin, "  Аня ");
  ASSERT_EQ(session.status, 200u) << session.body;
  EXPECT_EQ(session.body["user"]["id"], alice_.account_id());
  EXPECT_EQ(session.body["user"]["is_admin"], false);

  const auto me = call(api(), Method::get, "/v1/me", session.body["token"].get<std::string>());
  ASSERT_EQ(me.status, 200u);
  EXPECT_EQ(me.body["nickname"], "Аня");
}

TEST_F(LoginTest, RefusesProofsThatDoNotHold) {
  const Identity mallory;
  struct Case {
    const char* name;
    std::string_view signed_origin;
    const Identity* signer;
    unsigned status;
  };
  const Case cases[] = {
      {"origin of another server", "http://127.0.0.1:8081", &alice_, 401},
      {"origin with a trailing slash", "http://127.0.0.1:8080/", &alice_, 401},
      {"key other than the challenged one", kOrigin, &mallory, 401},
  };
  for (const Case& c : cases) {
    // A fresh challenge per case keeps one refused proof from affecting the next case.
    const auto issued = challenge(alice_);
    EXPECT_EQ(prove(issued.body, *c.signer, c.signed_origin).status, c.status) << c.name;
  }

  auto issued = challenge(alice_);
  auto tampered = issued.body;
  std::string nonce = tampered["nonce"];
  // Flipping the first hex digit keeps the nonce valid hex, so the request is well formed but
  // signs a nonce the server never issued.
  nonce[0] = nonce[0] == '0' ? '1' : '0';
  tampered["nonce"] = nonce;
  EXPECT_EQ(prove(tampered, alice_, kOrigin).status, 401u) << "signature over another nonce";
  // The refused proof's transaction was rolled back, challenge included.
  EXPECT_EQ(prove(issued.body, alice_, kOrigin).status, 200u);
}

TEST_F(LoginTest, ChallengeAnswersOneProofWithinItsLifetime) {
  const auto reused = challenge(alice_);
  ASSERT_EQ(prove(reused.body, alice_, kOrigin).status, 200u);
  // A challenge that has already been answered is refused.
  EXPECT_EQ(prove(reused.body, alice_, kOrigin).status, 401u);

  const auto expired = challenge(alice_);
  // Together with the 59-second case below, this places the challenge lifetime between 59 and 61
  // seconds.
  clock_.advance(std::chrono::seconds(61));
  EXPECT_EQ(prove(expired.body, alice_, kOrigin).status, 401u);

  const auto fresh = challenge(alice_);
  clock_.advance(std::chrono::seconds(59));
  EXPECT_EQ(prove(fresh.body, alice_, kOrigin).status, 200u);
}

TEST_F(LoginTest, RefusesMalformedLoginBodies) {
  const auto issued = challenge(alice_);
  // The proofs are refused for an empty nickname, a control character and 33 ASCII characters, one
  // more than the limit.
  EXPECT_EQ(prove(issued.body, alice_, kOrigin, "").status, 400u);
  EXPECT_EQ(prove(issued.body, alice_, kOrigin, "Аня\n").status, 400u);
  EXPECT_EQ(prove(issued.body, alice_, kOrigin, std::string(33, 'a')).status, 400u);
  // A public key that is not 64 hex digits, a key that is not a string, and a body that is not an
  // object are each refused.
  EXPECT_EQ(call(api(), Method::post, "/v1/auth/challenge", {}, {{"public_key", "abc"}}).status,
            400u);
  EXPECT_EQ(call(api(), Method::post, "/v1/auth/challenge", {}, {{"public_key", 5}}).status, 400u);
  EXPECT_EQ(call(api(), Method::post, "/v1/auth/challenge", {}, nlohmann::json::array()).status,
            400u);
  // The refused proofs above did not use the challenge up.
  EXPECT_EQ(prove(issued.body, alice_, kOrigin).status, 200u);
}

TEST_F(LoginTest, TokenWorksUntilLogoutOrExpiry) {
  const std::string token = login(api(), alice_);
  EXPECT_EQ(call(api(), Method::get, "/v1/channels", token).status, 200u);
  EXPECT_EQ(call(api(), Method::post, "/v1/auth/logout", token).status, 200u);
  EXPECT_EQ(call(api(), Method::get, "/v1/channels", token).status, 401u);

  const std::string second = login(api(), alice_);
  // Thirty days in total ends even an unused session.
  clock_.advance(std::chrono::hours(24 * 30));
  EXPECT_EQ(call(api(), Method::get, "/v1/channels", second).status, 401u);

  EXPECT_EQ(call(api(), Method::get, "/v1/channels", "").status, 401u);
  // An empty token and a well-formed but never-issued token are refused alike.
  EXPECT_EQ(call(api(), Method::get, "/v1/channels", std::string(64, 'a')).status, 401u);
}

// A client that keeps failing logs in again every few seconds; its sessions must not pile up.
TEST_F(LoginTest, SessionEndsAfterADayUnusedOrThirtyDaysInAll) {
  // Using the token every 23 hours keeps it under the one-day idle limit, while the idle session
  // lapses. After 31 steps, 713 hours have passed; 23 more make 736, beyond the 720 hours of 30
  // days.
  const std::string token = login(api(), alice_);
  const std::string idle = login(api(), alice_);
  for (int day = 1; day <= 31; ++day) {
    clock_.advance(std::chrono::hours(23));
    ASSERT_EQ(call(api(), Method::get, "/v1/channels", token).status, 200u) << day;
  }
  EXPECT_EQ(call(api(), Method::get, "/v1/channels", idle).status, 401u);
  clock_.advance(std::chrono::hours(23));
  EXPECT_EQ(call(api(), Method::get, "/v1/channels", token).status, 401u) << "30 days passed";

  const std::string fresh = login(api(), alice_);
  clock_.advance(std::chrono::hours(24));
  // Exactly 24 unused hours is already too long.
  EXPECT_EQ(call(api(), Method::get, "/v1/channels", fresh).status, 401u);
}

TEST_F(LoginTest, NewLoginDropsTheOldestSessionsBeyondTheCap) {
  std::vector<std::string> tokens;
  // Logins one second apart give distinct creation times, so the two logins over the cap drop the
  // two oldest tokens.
  for (std::size_t i = 0; i < kMaxSessionsPerUser + 2; ++i) {
    tokens.push_back(login(api(), alice_));
    clock_.advance(std::chrono::seconds(1));
  }
  // Another account's login must not count toward this account's cap.
  const std::string bob = login(api(), Identity());
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    EXPECT_EQ(call(api(), Method::get, "/v1/channels", tokens[i]).status, i < 2 ? 401u : 200u) << i;
  }
  EXPECT_EQ(call(api(), Method::get, "/v1/channels", bob).status, 200u) << "another account's";
}

// Clients accept 1 to 32 characters, whatever their UTF-8 length; so does the server.
TEST_F(LoginTest, NicknameTakesAsManyCharactersAsClientsDo) {
  const auto repeat = [](std::string_view piece, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) {
      text += piece;
    }
    return text;
  };
  // Each emoji is 4 bytes in UTF-8, so 32 of them are 128 bytes yet still 32 characters; quotes
  // grow when escaped in JSON but also count as one character each.
  const std::pair<std::string, unsigned> cases[] = {
      {repeat("\U0001F600", kMaxNicknameChars), 200},
      {repeat("\U0001F600", kMaxNicknameChars + 1), 400},
      {repeat("\"", kMaxNicknameChars), 200},
      {repeat("a", kMaxNicknameChars + 1), 400},
  };
  for (const auto& [nickname, status] : cases) {
    EXPECT_EQ(prove(challenge(alice_).body, alice_, kOrigin, nickname).status, status)
        << nickname.size() << " bytes";
  }
}

TEST_F(LoginTest, AdministratorsAreNamedInSettings) {
  // Replaces the lazily built Api before its first use, naming this identity's account id as an
  // administrator.
  api_.emplace(store_, Settings{.origin = std::string(kOrigin), .admin_ids = {alice_.account_id()}},
               clock_.clock());
  const auto issued = challenge(alice_);
  const auto session = prove(issued.body, alice_, kOrigin);
  EXPECT_EQ(session.body["user"]["is_admin"], true);
}

}  // namespace
}  // namespace qm::devserver
