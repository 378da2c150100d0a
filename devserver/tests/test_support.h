#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "devserver/api.h"
#include "devserver/auth.h"

namespace qm::devserver::testing {

// Time that moves only when a test says so.
class ManualClock {
 public:
  [[nodiscard]] Clock clock() {
    return [this] { return now_; };
  }
  void advance(std::chrono::seconds by) { now_ += by; }

 private:
  std::chrono::system_clock::time_point now_{std::chrono::seconds(1'700'000'000)};
};

// An account's identity key, as a client holds it.
class Identity {
 public:
  Identity();

  [[nodiscard]] const PublicKey& public_key() const noexcept { return public_key_; }
  [[nodiscard]] std::string public_key_hex() const { return to_hex(public_key_); }
  [[nodiscard]] std::string account_id() const { return account_id_from_public_key(public_key_); }
  // Signature over the login proof message, as 128 hexadecimal digits; empty for a nonce that
  // is not 64 hexadecimal digits.
  [[nodiscard]] std::string sign(std::string_view origin, std::string_view nonce_hex) const;

 private:
  PublicKey public_key_{};
  std::array<std::uint8_t, 64> secret_key_{};
};

struct JsonReply {
  unsigned status = 0;
  nlohmann::json body;
};

// Sends one request straight to the handler. An events poll, which the handler leaves to its
// caller, gives status 0.
JsonReply call(Api& api, Method method, std::string_view target, std::string_view token = {},
               const nlohmann::json& body = nullptr);

// Logs in through challenge and proof; gives the bearer token, or empty text on failure.
std::string login(Api& api, const Identity& identity, std::string_view nickname = "Тестер");

}  // namespace qm::devserver::testing
