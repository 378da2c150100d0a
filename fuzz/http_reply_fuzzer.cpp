// The HTTP client's reading of a reply, over an in-memory stream that hands the reply over in
// pieces of a chosen size. Input: a first byte that picks the form of the rest.
// - Even: the rest is the raw reply; whatever is read, the body never exceeds the limit.
// - Odd: a reply built from the next bytes (body limit, framing, status, interim replies, chunk
//   and piece sizes) and the rest as its body. The body handed back must be the body sent, and
//   the limit exact: a body of the limit is read, one byte more is refused with the status.
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "http/errc.h"
#include "property.h"
#include "round_trip.h"

namespace {

namespace asio = boost::asio;
using boost::system::error_code;
using qm::http::detail::Exchange;

// Gives the reply `piece` bytes at a time, then the end of the stream; takes any request.
class MemoryStream {
 public:
  using executor_type = asio::any_io_executor;

  MemoryStream(executor_type executor, std::string_view reply, std::size_t piece)
      : executor_(std::move(executor)), reply_(reply), piece_(piece) {}

  executor_type get_executor() const { return executor_; }

  template <class Buffers, class Token>
  auto async_read_some(const Buffers& buffers, Token&& token) {
    return asio::async_initiate<Token, void(error_code, std::size_t)>(
        [this](auto handler, const Buffers& into) {
          error_code error;
          std::size_t taken = 0;
          if (at_ == reply_.size()) {
            error = asio::error::eof;
          } else {
            taken = asio::buffer_copy(into, asio::buffer(reply_.substr(at_, piece_)));
            at_ += taken;
          }
          complete(std::move(handler), error, taken);
        },
        token, buffers);
  }

  template <class Buffers, class Token>
  auto async_write_some(const Buffers& buffers, Token&& token) {
    return asio::async_initiate<Token, void(error_code, std::size_t)>(
        [this](auto handler, const Buffers& from) {
          complete(std::move(handler), error_code{}, asio::buffer_size(from));
        },
        token, buffers);
  }

 private:
  template <class Handler>
  void complete(Handler handler, error_code error, std::size_t bytes) {
    auto executor = asio::get_associated_executor(handler, executor_);
    asio::post(executor, [handler = std::move(handler), error, bytes]() mutable {
      std::move(handler)(error, bytes);
    });
  }

  executor_type executor_;
  std::string_view reply_;
  std::size_t piece_;
  std::size_t at_ = 0;
};

Exchange read_reply(std::string_view reply, std::size_t piece, std::size_t limit) {
  asio::io_context context;
  MemoryStream stream(context.get_executor(), reply, piece);
  boost::beast::flat_buffer buffer;
  const qm::http::detail::RequestMessage request(boost::beast::http::verb::get, "/v1/channels", 11);
  std::optional<Exchange> exchanged;
  asio::co_spawn(context, qm::http::detail::round_trip(stream, buffer, request, limit),
                 [&exchanged](std::exception_ptr error, Exchange exchange) {
                   QM_FUZZ_CHECK(!error);
                   exchanged = std::move(exchange);
                 });
  context.run();
  QM_FUZZ_CHECK(exchanged.has_value());
  return std::move(*exchanged);
}

constexpr std::size_t kMiB = 1024 * 1024;

std::string hex(std::size_t value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  do {
    out.insert(out.begin(), kDigits[value % 16]);
    value /= 16;
  } while (value != 0);
  return out;
}

void check_built_reply(std::string_view input) {
  if (input.size() < 6) return;
  const auto byte = [&input](std::size_t i) { return static_cast<unsigned char>(input[i]); };
  // 255 stands for the client's own limit, with a body at, just under or just over it.
  const bool full_size = byte(0) == 255;
  const std::size_t limit = full_size ? kMiB : byte(0) % 48;
  const unsigned framing = byte(1) % 3;
  // Statuses with a body: not 1xx, 204 or 304.
  unsigned status = 200 + byte(2) % 200 * 2;
  if (status == 204 || status == 304) ++status;
  const unsigned interim = byte(3) % 3;
  const std::size_t chunk = full_size ? 65536 : byte(4) % 7 + 1;
  const std::size_t piece = full_size ? 65536 : byte(5) % 16 + 1;
  const std::string body =
      full_size ? std::string(kMiB - 1 + byte(1) % 3, 'x') : std::string(input.substr(6));

  std::string reply;
  for (unsigned i = 0; i < interim; ++i) {
    reply += i % 2 == 0 ? "HTTP/1.1 100 Continue\r\n\r\n"
                        : "HTTP/1.1 103 Early Hints\r\nLink: </a.css>; rel=preload\r\n\r\n";
  }
  reply += "HTTP/1.1 " + std::to_string(status) + " Whatever\r\n";
  if (framing == 0) {
    reply += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  } else if (framing == 1) {
    reply += "Transfer-Encoding: chunked\r\n\r\n";
    for (std::size_t at = 0; at < body.size(); at += chunk) {
      const std::string part = body.substr(at, chunk);
      reply += hex(part.size()) + (at % 2 == 0 ? ";ext=1" : "") + "\r\n" + part + "\r\n";
    }
    reply += "0\r\nTrailer-Field: 1\r\n\r\n";
  } else {
    reply += "Connection: close\r\n\r\n" + body;
  }

  const Exchange exchanged = read_reply(reply, piece, limit);
  if (body.size() <= limit) {
    QM_FUZZ_CHECK(exchanged.outcome.has_value());
    QM_FUZZ_CHECK(exchanged.outcome->status == status);
    QM_FUZZ_CHECK(exchanged.outcome->body == body);
    QM_FUZZ_CHECK(exchanged.keep_alive == (framing != 2));
  } else {
    QM_FUZZ_CHECK(!exchanged.outcome.has_value());
    QM_FUZZ_CHECK(exchanged.outcome.error().error == qm::http::errc::body_too_large);
    QM_FUZZ_CHECK(exchanged.outcome.error().status == status);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] % 2 == 1) {
    check_built_reply(input);
    return 0;
  }
  constexpr std::size_t kLimit = 64;
  const Exchange exchanged =
      read_reply(input.substr(1), static_cast<unsigned char>(input[0]) % 32 + 1, kLimit);
  if (exchanged.outcome) {
    QM_FUZZ_CHECK(exchanged.outcome->body.size() <= kLimit);
    QM_FUZZ_CHECK(exchanged.outcome->status >= 101 && exchanged.outcome->status <= 999);
  }
  return 0;
}
