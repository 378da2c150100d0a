/*
 * Logs in to a server by signing a challenge. It creates the HTTP client from the connection
 * settings and posts the identity's public key in hex to get a challenge. It checks that the
 * challenge names this server address and holds a nonce of the expected size. It signs the nonce
 * bound to that address and posts the proof with the nickname. The session is accepted only when
 * it names the identity's own account. `built_in_connection_settings` supplies public roots and,
 * when one is built in, a pinned certificate for the default server.
 */
#include "client/src/network/login.h"

#include <nlohmann/json.hpp>

#include "client/build_config.h"
#include "identity/auth_proof.h"
#include "readers/hex.h"

namespace qm::client::network {
namespace {

using nlohmann::json;

ApiError failure(std::string_view message) { return {std::string(message), 0}; }

}  // namespace

ConnectionSettings built_in_connection_settings(const runtime::Clock& clock) {
  ConnectionSettings settings;
  settings.trust.roots = http::public_roots();
  settings.trust.pinned_server_url = kDefaultServerUrl;
  // A certificate constant made only of spaces and newlines counts as absent, and no pin is set.
  if (std::string_view(kDefaultServerCertificate).find_first_not_of(" \n") !=
      std::string_view::npos) {
    // A broken built-in certificate is a build mistake; without it the default server must
    // present a publicly trusted chain like any other.
    if (auto pinned = http::TrustAnchors::from_pem(kDefaultServerCertificate)) {
      // A certificate that fails to parse leaves `pinned_certificate` unset rather than failing.
      settings.trust.pinned_certificate = *pinned;
    }
  }
  // Only the clock's address is stored, so the caller's clock must outlive every use of these
  // settings.
  settings.clock = &clock;
  return settings;
}

boost::asio::awaitable<ApiResult<ServerSession>> connect_and_login(
    const ConnectionSettings& settings, std::string server_url, std::string nickname,
    std::shared_ptr<const identity::Identity> identity) {
  using Result = ApiResult<ServerSession>;
  auto client = http::Client::create(server_url, settings.trust, *settings.clock, settings.limits);
  if (!client) {
    // A client that cannot be created for this address is reported as a transport failure.
    co_return Result(boost::system::in_place_error, api_error_from_transport({client.error()}));
  }
  const std::string public_key = readers::to_hex(identity->public_key());

  // Requests are built before they are awaited: g++ 12 mishandles string literals inside a
  // co_await expression.
  http::Request challenge_request{
      http::Method::post, server_url + "/v1/auth/challenge", std::nullopt,
      readers::compact_json(json{{"public_key", public_key}}), kLoginRequestTimeout};
  auto challenge = co_await send_request<Challenge>(**client, std::move(challenge_request));
  if (!challenge) co_return Result(boost::system::in_place_error, challenge.error());
  // The signature binds `server_url`, so a challenge issued for any other origin is refused before
  // anything is signed.
  if (challenge->origin != server_url) {
    co_return Result(boost::system::in_place_error,
                     failure("Адрес сервера не совпадает с подписываемым запросом"));
  }
  auto nonce = readers::from_hex(challenge->nonce);
  // Bad hex and a wrong length give the same error.
  if (!nonce || nonce->size() != identity::kAuthNonceBytes) {
    co_return Result(boost::system::in_place_error, failure("Некорректный запрос авторизации"));
  }
  const auto signature = identity::sign_auth_proof(
      *identity, identity::AuthNonce(nonce->data(), identity::kAuthNonceBytes), server_url);

  // nlohmann's objects keep their keys sorted, which is the order the server expects.
  const json proof{{"challenge_id", challenge->challenge_id},
                   {"nickname", nickname},
                   {"public_key", public_key},
                   {"signature", readers::to_hex(signature)}};
  http::Request proof_request{http::Method::post, server_url + "/v1/auth/prove", std::nullopt,
                              readers::compact_json(proof), kLoginRequestTimeout};
  auto session = co_await send_request<Session>(**client, std::move(proof_request));
  if (!session) co_return Result(boost::system::in_place_error, session.error());
  // A session for any account other than the identity's own is refused, even after a successful
  // proof.
  if (session->user.id != identity->account_id()) {
    co_return Result(boost::system::in_place_error,
                     failure("Сервер вернул другой идентификатор аккаунта"));
  }
  // The new session starts with no channels loaded, no current channel and revision 0. It keeps
  // the client created above.
  co_return ServerSession{std::move(server_url),
                          std::move(session->token),
                          std::move(session->user),
                          {},
                          {},
                          std::move(*client),
                          0};
}

}  // namespace qm::client::network
