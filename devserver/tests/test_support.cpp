/*
 * Implements the test helpers. Identity makes a fresh libsodium signing key pair and signs the
 * login proof message built from an origin and a nonce. call builds one Request, hands it straight
 * to Api::handle and parses the JSON body. login chains two calls, challenge and then prove, and
 * returns the bearer token.
 */
#include "test_support.h"

#include <sodium.h>

#include <stdexcept>
#include <variant>

namespace qm::devserver::testing {

Identity::Identity() {
  // sodium_init may be called again and again; only a negative result means failure, and it must
  // succeed before a key is made.
  if (sodium_init() < 0) {
    throw std::runtime_error("libsodium could not be initialised");
  }
  crypto_sign_keypair(public_key_.data(), secret_key_.data());
}

std::string Identity::sign(std::string_view origin, std::string_view nonce_hex) const {
  // A nonce with the wrong length or a non-hex digit gives no value, and the empty result tells
  // the caller about it.
  const auto nonce = decode_hex<kNonceBytes>(nonce_hex);
  if (!nonce) {
    return {};
  }
  const auto message = build_auth_proof_message(origin, *nonce);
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
  // A Reply that holds something other than a Response, as a held events poll does, gives status 0
  // and a null body.
  const auto* response = std::get_if<Response>(&reply);
  if (response == nullptr) {
    return {};
  }
  // parse throws when the body is not JSON.
  return {response->status, nlohmann::json::parse(response->body)};
}

std::string login(Api& api, const Identity& identity, std::string_view nickname) {
  const auto challenge = call(api, Method::post, "/v1/auth/challenge", {},
                              {{"public_key", identity.public_key_hex()}});
  if (challenge.status != 200) {
    return {};
  }
  // Missing fields default to empty text: sign then returns empty, the proof is refused, and login
  // gives an empty token.
  const std::string origin = challenge.body.value("origin", "");
  const auto session =
      call(api, Method::post, "/v1/auth/prove", {},
           {{"challenge_id", challenge.body.value("challenge_id", "")},
            {"nickname", nickname},
            {"public_key", identity.public_key_hex()},
            {"signature", identity.sign(origin, challenge.body.value("nonce", ""))}});
  return session.status == 200 ? session.body.value("token", "") : std::string();
}

}  // namespace qm::devserver::testing
