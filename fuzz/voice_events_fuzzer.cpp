// The subscriber's readers of the media server's events on any JSON: the publisher list, the
// participant map and the offer's checks before it reaches the subscriber connection. Each is held
// against a reference written here from the reading rules, with their limits on both sides: 15
// publishers from the first 16 entries, 15 participants from the first 32 streams, more than 32
// streams, an offer over 65536 bytes or with more than 32 "m=" lines.
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "property.h"
#include "readers/json_value.h"
#include "reference_json.h"
#include "runtime/clock.h"
#include "voice/individual/voice_subscriber.h"
#include "voice/webrtc/testing/fake_peer_connection.h"

namespace {

using qm::audio::ParticipantMap;
using qm::fuzz::ReferenceValue;
using qm::voice::PublisherList;
using qm::voice::VoiceError;
using qm::voice::VoiceResult;

// The subscriber's own publisher feed, passed to read_publishers_event; both readers must drop
// entries naming it.
constexpr std::uint64_t kOwnFeed = 7;
// The error text the fake connection returns instead of an answer, so an error carrying it shows
// the offer got past every check.
const std::string kApplied = "the offer reached the connection";

const ReferenceValue* member(const ReferenceValue* value, std::string_view key) {
  return value ? value->find(key) : nullptr;
}

const std::string* text_at(const ReferenceValue* value) {
  return value ? std::get_if<std::string>(&value->value) : nullptr;
}

const ReferenceValue::Array* array_at(const ReferenceValue* value) {
  return value ? std::get_if<ReferenceValue::Array>(&value->value) : nullptr;
}

// Accepts an id written as a non-negative integer of either kind; negatives, floats such as 7.0,
// strings and absent members give nullopt.
std::optional<std::uint64_t> non_negative(const ReferenceValue* value) {
  if (!value) return std::nullopt;
  if (const auto* number = std::get_if<std::uint64_t>(&value->value)) return *number;
  if (const auto* number = std::get_if<std::int64_t>(&value->value); number && *number >= 0) {
    return static_cast<std::uint64_t>(*number);
  }
  return std::nullopt;
}

// Account ids as the reference expects them: "qm_" then 64 hex digits of either case, 67 bytes in
// all.
bool is_account(std::string_view id) {
  if (id.size() != 67 || id.substr(0, 3) != "qm_") return false;
  for (char c : id.substr(3)) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
      return false;
    }
  }
  return true;
}

// Only the first 16 entries are looked at, valid or not. The metadata user_id is preferred, and
// display is used only when user_id is missing or not a string; an invalid user_id string does not
// fall back.
void reference_publishers(const ReferenceValue& event, PublisherList& list) {
  const auto* data = member(member(&event, "plugindata"), "data");
  if (const auto* entries = array_at(member(data, "publishers"))) {
    for (std::size_t i = 0; i < entries->size() && i < 16; ++i) {
      const auto& entry = (*entries)[i];
      const auto feed = non_negative(entry.find("id"));
      const auto* account = text_at(member(entry.find("metadata"), "user_id"));
      if (!account) account = text_at(entry.find("display"));
      if (!feed || !account || *feed == kOwnFeed || !is_account(*account)) continue;
      // A new feed is added only while fewer than 15 are listed, but a listed feed is updated even
      // when the list is full, so a full start list can change accounts but not grow.
      if (list.size() < 15 || list.contains(*feed)) list[*feed] = *account;
    }
  }
  // Removals come after additions, so an event that both publishes and reports leaving the same
  // feed ends without it.
  for (const char* key : {"leaving", "unpublished"}) {
    if (const auto feed = non_negative(member(data, key))) list.erase(*feed);
  }
}

void reference_streams(const ReferenceValue& event, const PublisherList& list,
                       ParticipantMap& map) {
  const auto* streams = array_at(member(member(member(&event, "plugindata"), "data"), "streams"));
  if (!streams) return;
  // The map is cleared only when a streams array is present; otherwise earlier entries, such as
  // "old" below, stay.
  map.clear();
  // At most 32 streams are examined and filling stops at 15 entries; a later stream with a mid
  // already used overwrites the earlier entry without raising the count.
  for (std::size_t i = 0; i < streams->size() && i < 32 && map.size() < 15; ++i) {
    const auto& stream = (*streams)[i];
    const auto* type = text_at(stream.find("type"));
    const auto feed = non_negative(stream.find("feed_id"));
    const auto* mid = text_at(stream.find("mid"));
    // A stream counts only when it is audio, from a listed publisher, with a mid of at most 32
    // bytes; its mid then maps to that publisher's account.
    if (!type || *type != "audio" || !feed || !list.contains(*feed) || !mid || mid->size() > 32) {
      continue;
    }
    map[*mid] = list.at(*feed);
  }
}

std::size_t media_lines(std::string_view sdp) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < sdp.size(); ++at) {
    // Counts "m=" only at the start of the text or right after a line feed, so "a=m=" mid-line
    // does not count, while lines ending in CRLF still do.
    if ((at == 0 || sdp[at - 1] == '\n') && sdp.substr(at, 2) == "m=") ++count;
  }
  return count;
}

// What handle_subscriber_event ends with when the subscriber connection takes every offer and
// answers none.
VoiceResult<void> reference_offer(const ReferenceValue& event) {
  const auto* streams = array_at(member(member(member(&event, "plugindata"), "data"), "streams"));
  // Too many streams is refused before the offer is looked at, whatever jsep holds.
  if (streams && streams->size() > 32) {
    return VoiceError::server("Обновляем голосовое соединение после смены участников");
  }
  const auto* jsep = event.find("jsep");
  const auto* type = text_at(member(jsep, "type"));
  // A missing jsep or a type other than offer ends the handling with success.
  if (!type || *type != "offer") return {};
  const auto* sdp = text_at(member(jsep, "sdp"));
  if (!sdp) return VoiceError::server("Неверный SDP");
  if (sdp->size() > 65536 || media_lines(*sdp) > 32) {
    return VoiceError::server("Голосовое соединение требует обновления");
  }
  // Past every check the offer reaches the fake connection, and its scripted refusal to answer is
  // what the handling returns.
  return VoiceError::web_rtc(kApplied);
}

void check_lists(const PublisherList& list, const ParticipantMap& map) {
  // Properties that hold whatever the event says: at most 15 publishers, never the own feed, only
  // valid accounts, and every mapped account belongs to some listed publisher.
  QM_FUZZ_CHECK(list.size() <= 15 && !list.contains(kOwnFeed));
  for (const auto& [feed, account] : list) QM_FUZZ_CHECK(is_account(account));
  QM_FUZZ_CHECK(map.size() <= 15);
  for (const auto& [mid, account] : map) {
    QM_FUZZ_CHECK(mid.size() <= 32);
    bool listed = false;
    for (const auto& [feed, publisher] : list) listed = listed || publisher == account;
    QM_FUZZ_CHECK(listed);
  }
}

VoiceResult<void> handle(const qm::readers::JsonValue& event,
                         const std::shared_ptr<qm::voice::webrtc::PeerConnection>& subscriber) {
  // The io_context is static and shared across inputs; restart() below is needed because run()
  // leaves it stopped after the previous input.
  static boost::asio::io_context io;
  static const qm::runtime::SteadyClock clock;
  static const qm::voice::RoomSignaling signaling{};
  std::optional<VoiceResult<void>> outcome;
  boost::asio::co_spawn(io, qm::voice::handle_subscriber_event(signaling, subscriber, event, clock),
                        [&](std::exception_ptr failure, VoiceResult<void> result) {
                          // An exception escaping the coroutine is itself a finding.
                          QM_FUZZ_CHECK(!failure);
                          outcome = std::move(result);
                        });
  io.restart();
  io.run();
  // handle_subscriber_event must finish within this one run, since nothing else drives the
  // context.
  QM_FUZZ_CHECK(outcome.has_value());
  return std::move(*outcome);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto event = qm::readers::parse_json(text);
  if (!event) return 0;
  const auto reference = qm::fuzz::read_reference_json(text);
  // Anything the project's parser accepts, the reference must accept too under its default depth
  // of 127, or the comparisons below would have nothing to compare against.
  QM_FUZZ_CHECK(reference.has_value());

  // From an empty list, and from a full one whose feeds the event may name again.
  PublisherList full;
  for (std::uint64_t feed = 100; feed < 115; ++feed) {
    // Fifteen feeds, 100 to 114, each with a valid account of one repeated letter from a to f, so
    // the list starts full.
    full[feed] = "qm_" + std::string(64, static_cast<char>('a' + feed % 6));
  }
  // The streams reference uses the list the project's reader produced, already checked equal to
  // the expected one.
  for (const PublisherList& start : {PublisherList{}, full}) {
    PublisherList list = start;
    PublisherList expected_list = start;
    qm::voice::read_publishers_event(*event, kOwnFeed, list);
    reference_publishers(*reference, expected_list);
    QM_FUZZ_CHECK(list == expected_list);

    ParticipantMap map{{"old", "qm_" + std::string(64, '0')}};
    ParticipantMap expected_map = map;
    qm::voice::read_streams_event(*event, list, map);
    reference_streams(*reference, list, expected_map);
    QM_FUZZ_CHECK(map == expected_map);
    // Without a streams array the map stays as it was, entries of others included.
    const bool rebuilt =
        array_at(member(member(member(&*reference, "plugindata"), "data"), "streams")) != nullptr;
    // Without a rebuild the map still holds the "old" entry, whose account no publisher has, so
    // only a rebuilt map is checked against the list.
    check_lists(list, rebuilt ? map : ParticipantMap{});
  }

  // The connection takes any offer and then refuses to answer it, so nothing goes out.
  qm::voice::webrtc::testing::FakePeerConnection::Script script;
  // With this script the handler returns a web_rtc error carrying kApplied when the offer was
  // applied.
  script.answer = VoiceError::web_rtc(kApplied);
  auto subscriber = std::make_shared<qm::voice::webrtc::testing::FakePeerConnection>(script);
  const auto handled = handle(*event, subscriber);
  const auto expected = reference_offer(*reference);
  QM_FUZZ_CHECK(handled.has_value() == expected.has_value());
  if (!handled) QM_FUZZ_CHECK(handled.error() == expected.error());
  // An offer within the limits goes to the connection exactly as it came.
  const auto* sdp = text_at(member(reference->find("jsep"), "sdp"));
  // Applied is judged from the reference, where only reaching the connection yields a web_rtc
  // error; then the connection must hold the event's SDP unchanged, and otherwise no remote
  // description at all.
  const bool applied = !expected && expected.error().kind() == VoiceError::Kind::web_rtc;
  if (applied) {
    QM_FUZZ_CHECK(sdp && subscriber->remote_description() == *sdp);
  } else {
    QM_FUZZ_CHECK(!subscriber->remote_description());
  }
  return 0;
}
