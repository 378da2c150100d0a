#include "test_support.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <variant>

namespace qm::devserver::testing {

Identity::Identity() {
  if (sodium_init() < 0) {
    ADD_FAILURE() << "libsodium could not be initialised";
  }
  crypto_sign_keypair(public_key_.data(), secret_key_.data());
}

std::string Identity::sign(std::string_view origin, std::string_view nonce_hex) const {
  const auto nonce = decode_hex<kNonceBytes>(nonce_hex);
  EXPECT_TRUE(nonce.has_value());
  const auto message = build_auth_proof_message(origin, nonce.value_or(Nonce{}));
  Signature signature{};
  crypto_sign_detached(signature.data(), nullptr, message.data(), message.size(),
                       secret_key_.data());
  return to_hex(signature);
}

JsonReply call(Api& api, Method method, std::string_view target, std::string_view token,
               const nlohmann::json& body) {
  Request request{.method = method, .target = std::string(target)};
  if (!token.empty()) {
    request.authorization = "Bearer " + std::string(token);
  }
  if (!body.is_null()) {
    request.body = body.dump();
  }
  Reply reply = api.handle(request);
  const auto* response = std::get_if<Response>(&reply);
  if (response == nullptr) {
    ADD_FAILURE() << "unexpected events wait for " << target;
    return {};
  }
  return {response->status, nlohmann::json::parse(response->body)};
}

std::string login(Api& api, const Identity& identity, std::string_view nickname) {
  const auto challenge = call(api, Method::post, "/v1/auth/challenge", {},
                              {{"public_key", identity.public_key_hex()}});
  EXPECT_EQ(challenge.status, 200u) << challenge.body;
  const std::string origin = challenge.body.value("origin", "");
  const auto session =
      call(api, Method::post, "/v1/auth/prove", {},
           {{"challenge_id", challenge.body.value("challenge_id", "")},
            {"nickname", nickname},
            {"public_key", identity.public_key_hex()},
            {"signature", identity.sign(origin, challenge.body.value("nonce", ""))}});
  EXPECT_EQ(session.status, 200u) << session.body;
  return session.body.value("token", "");
}

}  // namespace qm::devserver::testing
