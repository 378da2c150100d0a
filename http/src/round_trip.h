#pragma once

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/cancellation_state.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#include "http/client.h"
#include "http/errc.h"

// One request and its reply on a connected stream, apart from connections and time-outs so that
// the reply reading can run over any stream, an in-memory one included.
namespace qm::http::detail {

namespace asio = boost::asio;
namespace beast = boost::beast;
using boost::system::error_code;

using RequestMessage = beast::http::request<beast::http::string_body>;

inline constexpr auto kAsTuple = asio::as_tuple(asio::use_awaitable);

struct Exchange {
  Outcome outcome;
  bool keep_alive = false;
  // The request failed before any byte of a reply arrived: on a reused connection that the
  // server had already closed, the request can be sent again on a new one.
  bool nothing_received = false;
};

// Reads into `parser` until `done()` holds, piece by piece rather than with one composed read:
// a time-out that fires while a piece is being taken in is lost to a composed read, which then
// waits on a silent server for ever. Between pieces the task's cancellation state still shows it.
template <class Stream, class Parser, class Done>
asio::awaitable<error_code> read_until(Stream& stream, beast::flat_buffer& buffer, Parser& parser,
                                       Done done) {
  while (!done()) {
    auto [error, bytes] = co_await beast::http::async_read_some(stream, buffer, parser, kAsTuple);
    if (error) co_return error;
    const asio::cancellation_state state = co_await asio::this_coro::cancellation_state;
    if (state.cancelled() != asio::cancellation_type::none) {
      co_return asio::error::operation_aborted;
    }
  }
  co_return error_code{};
}

template <class Stream>
asio::awaitable<Exchange> round_trip(Stream& stream, beast::flat_buffer& buffer,
                                     const RequestMessage& message, std::size_t max_body_bytes) {
  auto [write_error, written] = co_await beast::http::async_write(stream, message, kAsTuple);
  if (write_error) co_return Exchange{Failure{write_error}, false, true};

  std::optional<beast::http::response_parser<beast::http::string_body>> parser;
  auto too_large = [&parser] {
    return Exchange{
        Failure{errc::body_too_large, static_cast<std::uint16_t>(parser->get().result_int())}};
  };
  bool received_some = false;
  unsigned status = 0;
  for (;;) {
    parser.emplace();
    parser->body_limit(max_body_bytes);
    const auto header_error =
        co_await read_until(stream, buffer, *parser, [&] { return parser->is_header_done(); });
    received_some = received_some || parser->got_some();
    if (header_error == beast::http::error::body_limit) co_return too_large();
    if (header_error) co_return Exchange{Failure{header_error}, false, !received_some};
    status = parser->get().result_int();
    if (status < 100 || status > 999) co_return Exchange{Failure{errc::bad_status}};
    // An interim reply (100 Continue, 103 Early Hints, ...) has no body and is followed by the
    // final one on the same connection; taking it as the answer would leave the real reply to
    // be read as the answer to the next request. 101 ends HTTP on the connection: it is final.
    if (status >= 200 || status == 101) break;
  }

  const auto body_error =
      co_await read_until(stream, buffer, *parser, [&] { return parser->is_done(); });
  if (body_error == beast::http::error::body_limit) co_return too_large();
  if (body_error) co_return Exchange{Failure{body_error}};
  const bool keep_alive = status != 101 && parser->get().keep_alive();
  co_return Exchange{Reply{static_cast<std::uint16_t>(status), std::move(parser->get().body())},
                     keep_alive};
}

}  // namespace qm::http::detail
