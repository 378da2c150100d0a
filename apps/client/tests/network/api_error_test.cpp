/*
 * Checks how replies and transport failures become an ApiError and how successful replies are read
 * into records. A reply outside 2xx shows the server's "error" text only when the whole body is
 * one JSON object whose "error" value is a string; otherwise it shows the status code and phrase.
 * A transport failure maps to a fixed text with status 0 unless the failure carries a status. A
 * 2xx body that does not read exactly as the expected record is reported as unreadable, with the
 * reply's status kept.
 */
#include "client/src/network/api_error.h"

#include <gtest/gtest.h>

#include <boost/asio/error.hpp>

#include "http/errc.h"

namespace qm::client::network {
namespace {

using namespace std::string_literals;

// With duplicate "error" keys the last one wins, so 409 shows "b". A non-string value, a
// non-object body, trailing bytes after a NUL, or a leading UTF-8 byte-order mark all fall back to
// the status phrase. 302 counts as an error, and 599 gets the phrase "<unknown status code>".
TEST(ApiErrorTest, RepliesOutsideTwoHundredCarryTheServersTextOrTheStatusPhrase) {
  struct Case {
    std::uint16_t status;
    std::string body;
    const char* message;
  };
  const Case cases[] = {
      {403, R"({"error":"Только владелец может удалить канал"})",
       "Только владелец может удалить канал"},
      {409, R"({"error":"a","error":"b"})", "b"},
      {500, R"({"error":5})", "Ошибка сервера (500 Internal Server Error)"},
      {500, "<html>", "Ошибка сервера (500 Internal Server Error)"},
      {404, "", "Ошибка сервера (404 Not Found)"},
      {599, "", "Ошибка сервера (599 <unknown status code>)"},
      {302, "", "Ошибка сервера (302 Found)"},
      {200, "", nullptr},
      {418, "[]", "Ошибка сервера (418 I'm a teapot)"},
      {413, "{}", "Ошибка сервера (413 Payload Too Large)"},
      {403, "{\"error\":\"a\"}\0{\"error\":\"b\"}"s, "Ошибка сервера (403 Forbidden)"},
      {403, "\xEF\xBB\xBF{\"error\":\"a\"}", "Ошибка сервера (403 Forbidden)"},
  };
  for (const Case& c : cases) {
    // Read as a generic JSON value, so only the status and the body shape decide the outcome.
    auto read = read_reply<readers::JsonValue>(http::Reply{c.status, c.body});
    if (!c.message) {
      // 2xx with an empty body: unreadable, never "no content".
      ASSERT_FALSE(read);
      // A 200 with an empty body fails too, and its ApiError still carries the status.
      EXPECT_EQ(read.error(), (ApiError{"Непонятный ответ сервера", c.status}));
      continue;
    }
    ASSERT_FALSE(read) << c.status;
    EXPECT_EQ(read.error(), (ApiError{c.message, c.status}));
  }
  // status_text joins the code and its standard phrase with one space.
  EXPECT_EQ(status_text(203), "203 Non Authoritative Information");
  EXPECT_EQ(status_text(422), "422 Unprocessable Entity");
}

TEST(ApiErrorTest, TransportFailuresHaveTheirOwnTexts) {
  struct Case {
    http::Failure failure;
    ApiError expected;
  };
  // A timeout from the client's own codes and one from Boost.Asio get the same text. Only
  // body_too_large carries a status here (404), and it is kept in the ApiError.
  const Case cases[] = {
      {{http::errc::timed_out}, {"Сервер не ответил вовремя", 0}},
      {{boost::asio::error::timed_out}, {"Сервер не ответил вовремя", 0}},
      {{http::errc::connect_failed}, {"Нет соединения с сервером", 0}},
      {{http::errc::body_too_large, 404}, {"Слишком большой ответ сервера", 404}},
      {{boost::asio::error::connection_reset}, {"Не удалось обработать ответ сервера", 0}},
      {{http::errc::tls_setup_failed}, {"Не удалось обработать ответ сервера", 0}},
  };
  for (const Case& c : cases) {
    // The failure's own message is printed so a failing case can be told apart.
    EXPECT_EQ(api_error_from_transport(c.failure), c.expected) << c.failure.error.message();
  }
}

TEST(ApiErrorTest, SuccessfulRepliesAreReadAsTheExpectedRecord) {
  auto read = read_reply<Revision>(http::Reply{200, R"({"revision":3})"});
  ASSERT_TRUE(read);
  EXPECT_EQ(read->revision, 3U);
  // A quoted number, a trailing NUL with more bytes, and a leading byte-order mark each make an
  // otherwise valid revision unreadable, even under 204.
  for (std::string body :
       {R"({"revision":"3"})"s, "{\"revision\":3}\0garbage"s, "\xEF\xBB\xBF{\"revision\":3}"s}) {
    auto unreadable = read_reply<Revision>(http::Reply{204, body});
    ASSERT_FALSE(unreadable) << testing::PrintToString(body);
    EXPECT_EQ(unreadable.error(), (ApiError{"Непонятный ответ сервера", 204}));
  }
}

}  // namespace
}  // namespace qm::client::network
