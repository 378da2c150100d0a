#pragma once

#include <boost/system/error_code.hpp>
#include <type_traits>

namespace qm::http {

// Expected failures of a request. Failures of the transport below (a reset connection, a reply
// the parser rejects) keep their Asio, OpenSSL or Beast error codes.
enum class errc {
  timed_out = 1,     // the connect, total or per-request time-out passed
  connect_failed,    // name resolution, TCP connection or TLS handshake failed
  body_too_large,    // the reply's body is longer than the limit
  invalid_url,       // not an absolute http(s) URL with a host
  insecure_url,      // plain http to a host that is not this machine
  tls_setup_failed,  // the TLS context or its trust anchors could not be set up
  bad_status,        // the reply's status line holds no usable status code
  invalid_header,    // a header value to send holds CR, LF or NUL
};

const boost::system::error_category& http_category() noexcept;

inline boost::system::error_code make_error_code(errc e) noexcept {
  return {static_cast<int>(e), http_category()};
}

}  // namespace qm::http

template <>
struct boost::system::is_error_code_enum<qm::http::errc> : std::true_type {};
