/*
 * Turns failed server calls into `ApiError` values. Timeouts and failed connects map to a fixed
 * Russian sentence with status 0, and other transport failures keep the failure's status. A reply
 * outside the success range uses the server's "error" string when its body is JSON holding one,
 * otherwise a generic text built with `status_text`. `throw_exception_from_error` is the hook
 * `boost::system::result` uses when `value()` is read from an error. It throws a
 * `std::runtime_error` with the message.
 */
#include "client/src/network/api_error.h"

#include <algorithm>
#include <array>
#include <boost/asio/error.hpp>
#include <boost/system/system_error.hpp>
#include <boost/throw_exception.hpp>
#include <utility>

#include "http/errc.h"

namespace qm::client::network {
namespace {

// The standard reason phrases, in the spellings the server's HTTP peers use.
constexpr std::array<std::pair<std::uint16_t, std::string_view>, 63> kReasonPhrases{{
    {100, "Continue"},
    {101, "Switching Protocols"},
    {102, "Processing"},
    {103, "Early Hints"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {207, "Multi-Status"},
    {208, "Already Reported"},
    {226, "IM Used"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Payload Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {418, "I'm a teapot"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Entity"},
    {423, "Locked"},
    {424, "Failed Dependency"},
    {425, "Too Early"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {506, "Variant Also Negotiates"},
    {507, "Insufficient Storage"},
    {508, "Loop Detected"},
    {510, "Not Extended"},
    {511, "Network Authentication Required"},
}};

}  // namespace

void throw_exception_from_error(const ApiError& error, const boost::source_location& location) {
  boost::throw_exception(std::runtime_error(error.message), location);
}

std::string status_text(std::uint16_t status) {
  // A linear search over the table; a code with no entry gets the placeholder phrase.
  const auto* found = std::find_if(kReasonPhrases.begin(), kReasonPhrases.end(),
                                   [status](const auto& entry) { return entry.first == status; });
  const std::string_view phrase =
      found != kReasonPhrases.end() ? found->second : "<unknown status code>";
  return std::to_string(status) + " " + std::string(phrase);
}

ApiError api_error_from_transport(const http::Failure& failure) {
  const auto& error = failure.error;
  // Both the http layer's own timeout code and asio's timeout count as a timeout. No reply
  // arrived, so the status is 0.
  if (error == http::errc::timed_out || error == boost::asio::error::timed_out) {
    return {std::string(kTimedOutText), 0};
  }
  if (error == http::errc::connect_failed) return {std::string(kNoConnectionText), 0};
  // The status is taken from the failure, unlike the two cases above.
  if (error == http::errc::body_too_large) {
    return {std::string(kReplyTooLargeText), failure.status};
  }
  return {std::string(kTransportFailedText), failure.status};
}

ApiError api_error_from_reply(const http::Reply& reply) {
  if (auto body = readers::parse_json(reply.body)) {
    // A body that is not JSON, has no "error", or whose "error" gives no string falls through to
    // the generic text.
    if (const auto* text =
            body->find("error") ? body->find("error")->get<std::string>() : nullptr) {
      return {*text, reply.status};
    }
  }
  // Example: a 502 reply with a non-JSON body gives "Ошибка сервера (502 Bad Gateway)" with status
  // 502.
  return {"Ошибка сервера (" + status_text(reply.status) + ")", reply.status};
}

}  // namespace qm::client::network
