#pragma once

#include <boost/system/error_code.hpp>
#include <type_traits>

namespace qm::devserver {

// Why a request was refused. Each kind maps to one HTTP status (see http_status).
enum class errc {
  bad_request = 1,
  unauthorized,
  forbidden,
  not_found,
  method_not_allowed,
  conflict,
  gone,
  payload_too_large,
  storage,                   // the database could not be opened or prepared
  media_server_unreachable,  // Janus failed or lost the voice room
  voice_unavailable,         // the server runs without a media server
};

[[nodiscard]] const boost::system::error_category& devserver_category() noexcept;

[[nodiscard]] inline boost::system::error_code make_error_code(errc e) noexcept {
  return {static_cast<int>(e), devserver_category()};
}

// The status a refusal of this kind is answered with.
[[nodiscard]] unsigned http_status(errc e) noexcept;

}  // namespace qm::devserver

template <>
struct boost::system::is_error_code_enum<qm::devserver::errc> : std::true_type {};
