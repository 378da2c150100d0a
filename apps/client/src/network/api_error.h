#pragma once

#include <boost/assert/source_location.hpp>
#include <boost/system/result.hpp>
#include <cstdint>
#include <string>
#include <string_view>

#include "client/src/network/records.h"
#include "http/client.h"

namespace qm::client::network {

// A failed server call: one Russian sentence for the status line, and the reply's HTTP status,
// 0 when no reply arrived.
struct ApiError {
  std::string message;
  std::uint16_t status = 0;

  friend bool operator==(const ApiError&, const ApiError&) = default;
};

[[noreturn]] void throw_exception_from_error(const ApiError& error,
                                             const boost::source_location& location);

template <class T>
using ApiResult = boost::system::result<T, ApiError>;

inline constexpr std::string_view kTimedOutText = "Сервер не ответил вовремя";
inline constexpr std::string_view kNoConnectionText = "Нет соединения с сервером";
inline constexpr std::string_view kTransportFailedText = "Не удалось обработать ответ сервера";
inline constexpr std::string_view kReplyTooLargeText = "Слишком большой ответ сервера";
inline constexpr std::string_view kUnreadableReplyText = "Непонятный ответ сервера";

// "404 Not Found"; "599 <unknown status code>" for a status without a standard phrase.
[[nodiscard]] std::string status_text(std::uint16_t status);

// The error for a request that got no usable reply.
[[nodiscard]] ApiError api_error_from_transport(const http::Failure& failure);

// The error for a reply outside 200..299: the server's "error" string, or "Ошибка сервера ({})".
[[nodiscard]] ApiError api_error_from_reply(const http::Reply& reply);

// A reply read as a T: a status in 200..299 with a readable body, or the ApiError.
template <class T>
[[nodiscard]] ApiResult<T> read_reply(const http::Reply& reply) {
  if (reply.status < 200 || reply.status > 299) {
    return ApiResult<T>(boost::system::in_place_error, api_error_from_reply(reply));
  }
  auto record = read_record<T>(reply.body);
  if (!record) {
    return ApiResult<T>(boost::system::in_place_error,
                        ApiError{std::string(kUnreadableReplyText), reply.status});
  }
  return std::move(*record);
}

}  // namespace qm::client::network
