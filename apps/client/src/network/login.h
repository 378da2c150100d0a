#pragma once

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <memory>
#include <string>

#include "client/src/network/api.h"
#include "http/client.h"
#include "http/trust_anchors.h"
#include "identity/identity.h"
#include "runtime/clock.h"

namespace qm::client::network {

// How the client reaches servers: whom it trusts, its limits, and the clock of its time-outs,
// which must outlive every task that uses a session made with these settings (keep it alive
// until the runtime has shut down).
struct ConnectionSettings {
  http::TrustConfig trust;
  const runtime::Clock* clock = nullptr;
  http::Limits limits{};
};

// The program's own settings: the built-in public roots, and the built-in certificate of the
// built-in default server, trusted for exactly that address.
[[nodiscard]] ConnectionSettings built_in_connection_settings(const runtime::Clock& clock);

inline constexpr std::chrono::seconds kLoginRequestTimeout{12};

// Logs in by signing the server's challenge with the identity key: builds a client for
// `server_url`, asks for a challenge, checks that it is bound to `server_url`, sends the signed
// proof with the nickname and checks that the server signed in this identity's account.
// Never retries; the caller decides when to try again.
[[nodiscard]] boost::asio::awaitable<ApiResult<ServerSession>> connect_and_login(
    const ConnectionSettings& settings, std::string server_url, std::string nickname,
    std::shared_ptr<const identity::Identity> identity);

}  // namespace qm::client::network
