// The reference server's request handling on any requests. Input: requests separated by lines
// "===", each "<METHOD> <target>" on its first line and the body after it; "{channel}" in a
// target stands for a channel the signed-in owner made, "{me}" for the owner's account id.
// Every reply must be one the client reads: within the reply cap, strict JSON, an "error" text
// on a refusal, and the record the client expects on success. A request is accepted only with
// a body the strict JSON reader takes.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "client/src/network/api_error.h"
#include "client/src/network/records.h"
#include "devserver/api.h"
#include "devserver/limits.h"
#include "devserver/store.h"
#include "property.h"
#include "readers/json_value.h"
#include "test_support.h"

namespace {

namespace dev = qm::devserver;
namespace net = qm::client::network;

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::vector<std::string_view> segments_of(std::string_view target) {
  target = target.substr(0, target.find('?'));
  std::vector<std::string_view> segments;
  while (!target.empty()) {
    if (target.front() == '/') {
      target.remove_prefix(1);
      continue;
    }
    const auto end = target.find('/');
    segments.push_back(target.substr(0, end));
    target = end == std::string_view::npos ? std::string_view() : target.substr(end);
  }
  return segments;
}

template <class Record>
bool readable(const std::string& body) {
  return net::read_record<Record>(body).has_value();
}

// Whether a successful reply is the record the client reads for this request.
bool reads_as_expected(dev::Method method, std::string_view target, const std::string& body) {
  const auto s = segments_of(target);
  const auto is = [&s](std::initializer_list<std::string_view> pattern) {
    if (s.size() != pattern.size()) return false;
    std::size_t i = 0;
    for (std::string_view part : pattern) {
      if (part != "*" && part != s[i]) return false;
      ++i;
    }
    return true;
  };
  using M = dev::Method;
  if (method == M::post && is({"v1", "auth", "challenge"})) return readable<net::Challenge>(body);
  if (method == M::post && is({"v1", "auth", "prove"})) return readable<net::Session>(body);
  if (method == M::get && is({"v1", "me"})) return readable<net::User>(body);
  if (method == M::get && is({"v1", "events"})) return readable<net::Revision>(body);
  if (method == M::get && is({"v1", "channels"})) return readable<net::Channels>(body);
  if (method == M::post && is({"v1", "channels"})) return readable<net::Channel>(body);
  if (method == M::get && is({"v1", "channels", "*", "messages"})) {
    return readable<net::Messages>(body);
  }
  if (method == M::get && is({"v1", "channels", "*", "members"})) {
    return readable<net::Members>(body);
  }
  if (method == M::get && is({"v1", "channels", "*", "invites"})) {
    return readable<net::Invites>(body);
  }
  if (method == M::get && is({"v2", "channels", "*", "voice"})) {
    return readable<net::VoiceMembers>(body);
  }
  return readable<qm::readers::JsonValue>(body);
}

void check_reply(const dev::Request& request, const dev::Response& response) {
  QM_FUZZ_CHECK(response.body.size() <= dev::kMaxReplyBytes);
  QM_FUZZ_CHECK(response.status >= 200 && response.status <= 599);
  if (response.status >= 300) {
    const auto error = net::api_error_from_reply(
        qm::http::Reply{static_cast<std::uint16_t>(response.status), response.body});
    // The server's own text, not the client's stand-in for a reply without one.
    QM_FUZZ_CHECK(!error.message.starts_with("Ошибка сервера ("));
    return;
  }
  QM_FUZZ_CHECK(reads_as_expected(request.method, request.target, response.body));
  // Where the server reads a body, it reads it as strictly as the client reads replies.
  const bool reads_body =
      request.method == dev::Method::post &&
      segments_of(request.target) != std::vector<std::string_view>{"v1", "auth", "logout"};
  if (reads_body) QM_FUZZ_CHECK(qm::readers::parse_json(request.body).has_value());
}

dev::Method method_of(std::string_view name) {
  if (name == "GET") return dev::Method::get;
  if (name == "POST") return dev::Method::post;
  if (name == "DELETE") return dev::Method::del;
  return dev::Method::other;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const dev::testing::Identity owner;
  auto store = dev::Store::open(":memory:");
  QM_FUZZ_CHECK(store.has_value());
  dev::testing::ManualClock clock;
  dev::Api api(*store, dev::Settings{.origin = "https://chat.test"}, clock.clock());
  const std::string token = dev::testing::login(api, owner, "Владелец");
  QM_FUZZ_CHECK(!token.empty());
  const auto created =
      dev::testing::call(api, dev::Method::post, "/v1/channels", token, {{"name", "Общий"}});
  QM_FUZZ_CHECK(created.status == 201 && created.body["id"].is_string());
  const std::string channel_id = created.body["id"].get<std::string>();

  std::string_view rest(reinterpret_cast<const char*>(data), size);
  for (int count = 0; !rest.empty() && count < 16; ++count) {
    const auto end = rest.find("\n===\n");
    std::string_view text = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 5);

    const auto line_end = text.find('\n');
    const std::string_view line = text.substr(0, line_end);
    const auto space = line.find(' ');
    dev::Request request{
        .method = method_of(line.substr(0, space)),
        .target = space == std::string_view::npos ? "/" : std::string(line.substr(space + 1)),
        .authorization = "Bearer " + token,
        .body = line_end == std::string_view::npos ? "" : std::string(text.substr(line_end + 1)),
    };
    request.target = replace_all(replace_all(request.target, "{channel}", channel_id), "{me}",
                                 owner.account_id());
    const dev::Reply reply = api.handle(request);
    if (const auto* response = std::get_if<dev::Response>(&reply)) {
      check_reply(request, *response);
    } else {
      // A held events poll: its answer, whenever it comes, is the user's revision.
      const auto& wait = std::get<dev::EventWait>(reply);
      check_reply(request, api.revision_reply(wait.user_id));
    }
  }
  return 0;
}
