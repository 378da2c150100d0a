/*
 * Fakes the voice connect task for worker tests. environment() hands the worker a connect function
 * that, once called, lists an Attempt in the shared State and returns run_attempt, which parks on
 * a oneshot until succeed(), fail() or throw_instead() sends it an Ending. A live ending builds a
 * real VoiceRoom on the fake sound devices and fake peer connections, with an HTTP client pointed
 * at the stub's loopback server. That server's handler counts close requests and records configure
 * messages in the same State. Calls that end, feed or read a room act on the newest attempt, and
 * State's mutex guards every Attempt field that the test and the task share.
 */
#include "voice_stub.h"

#include <gtest/gtest.h>

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <utility>

#include "audio/audio_thread.h"
#include "runtime/oneshot.h"
#include "runtime/watch.h"
#include "voice/individual/peer_events.h"
#include "voice/individual/voice_room.h"
#include "voice/signaling/voice_http_client.h"
#include "voice/webrtc/testing/fake_peer_connection.h"

namespace qm::client::network::testing {
namespace {

using namespace std::chrono_literals;
using platform::audio::ConfigRange;
using platform::audio::Direction;
using platform::audio::SampleFormat;

// Upper bound on each blocking wait below, so a worker that never starts or ends an attempt fails
// the test instead of hanging it.
constexpr auto kHangGuard = 30s;
// Fixed ticket handed to every room's signalling; the loopback server's handler never looks at it.
constexpr const char* kTicket = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// The rooms' own waits (the mute and close limits) run on real time, so that they never park on
// the test's manual clock; loopback answers come long before them. Lives as long as the process:
// a room's close task may still be finishing on the runtime when the test is gone.
const runtime::SteadyClock kRoomClock;

}  // namespace

// How the test ends an attempt: the default live builds a room, fail returns the stored error,
// thrown makes the task throw.
struct StubVoiceRooms::Ending {
  enum class How { live, fail, thrown };
  How how = How::live;
  std::optional<voice::VoiceError> error{};
};

struct StubVoiceRooms::Attempt {
  Handed handed;
  // Emptied by end_newest, so a second ending of the same attempt is caught by its assertion.
  std::optional<runtime::OneshotSender<Ending>> ending;
  std::optional<voice::VoiceEventSender> events;
  // Stays null until a live ending has built the engine, so control() returns null before then.
  std::shared_ptr<audio::AudioControl> control;
  // Stays empty until a live ending, so room_volumes() gives an empty map before then.
  std::optional<runtime::WatchReceiver<audio::VolumeMap>> volumes;
  // Set by EndedMark when the task's frame goes, and waited on by wait_until_ended.
  bool ended = false;
};

struct StubVoiceRooms::State {
  mutable std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::shared_ptr<Attempt>> attempts;
  bool refuse_mute = false;
  // One entry per configure message, true when the message asked to mute.
  std::vector<bool> mute_requests;
  std::size_t close_requests = 0;

  // A target ending in "/close" only bumps the counter; every other request counts as a configure
  // message. Example: a body {"body":{"audio":false}} records true, and a missing audio key counts
  // as audio on, which records false. The refusal is checked after recording, so refused requests
  // still appear.
  http::testing::TestReply answer(const http::testing::ReceivedRequest& request) {
    std::lock_guard lock(mutex);
    if (request.target.ends_with("/close")) {
      ++close_requests;
      return {200, "{}"};
    }
    const auto body = nlohmann::json::parse(request.body, nullptr, false);
    mute_requests.push_back(!body.value("body", nlohmann::json::object()).value("audio", true));
    // The worker test expects this to surface as a server error reading "HTTP 500: " followed by
    // the error text.
    if (refuse_mute) return {500, R"({"error":"отказано"})"};
    return {200, "{}"};
  }
};

namespace {

// Marks the attempt ended however its task ends, an abort included.
class EndedMark {
 public:
  EndedMark(std::shared_ptr<StubVoiceRooms::State> state,
            std::shared_ptr<StubVoiceRooms::Attempt> attempt)
      : state_(std::move(state)), attempt_(std::move(attempt)) {}
  EndedMark(const EndedMark&) = delete;
  EndedMark& operator=(const EndedMark&) = delete;
  // Runs whenever the coroutine frame holding the mark is destroyed, whether the task returned,
  // threw or was dropped unfinished, and wakes wait_until_ended.
  ~EndedMark() {
    std::lock_guard lock(state_->mutex);
    attempt_->ended = true;
    state_->changed.notify_all();
  }

 private:
  std::shared_ptr<StubVoiceRooms::State> state_;
  std::shared_ptr<StubVoiceRooms::Attempt> attempt_;
};

}  // namespace

// state_ must be built before server_, because the handler captures a copy of it; the header
// declares state_ first.
StubVoiceRooms::StubVoiceRooms()
    : state_(std::make_shared<State>()),
      server_([state = state_](const http::testing::ReceivedRequest& request) {
        return state->answer(request);
      }) {
  // Two 48 kHz mono float microphones with only the first marked default, so a device change has a
  // second device to switch to.
  for (const char* name : {kMicrophone, kSecondMicrophone}) {
    platform::audio::testing::FakeDeviceSpec microphone;
    microphone.name = name;
    microphone.direction = Direction::input;
    microphone.ranges = {ConfigRange{48000, 48000, 1, SampleFormat::f32}};
    microphone.is_default = name == kMicrophone;
    audio_.add_device(microphone);
  }
  // One 48 kHz stereo float device, marked default.
  platform::audio::testing::FakeDeviceSpec speakers;
  speakers.name = kSpeakers;
  speakers.ranges = {ConfigRange{48000, 48000, 2, SampleFormat::f32}};
  speakers.is_default = true;
  audio_.add_device(speakers);
}

StubVoiceRooms::~StubVoiceRooms() = default;

VoiceEnvironment StubVoiceRooms::environment() {
  VoiceEnvironment environment;
  environment.audio_hosts = audio_.host_factory();
  // Every call yields a fresh fake connection; run_attempt calls it twice, once for the publisher
  // and once for the subscriber.
  environment.peer_connections = [](const std::vector<voice::IceServer>&)
      -> boost::asio::awaitable<
          voice::VoiceResult<std::shared_ptr<voice::webrtc::PeerConnection>>> {
    co_return std::make_shared<voice::webrtc::testing::FakePeerConnection>();
  };
  // connect itself is a plain lambda that returns run_attempt's awaitable, so the attempt is
  // listed and waiters are woken as soon as the worker calls it, before anything is awaited.
  environment.connect = [state = state_,
                         origin = server_.origin()](voice::VoiceJoinSettings settings)
      -> boost::asio::awaitable<voice::VoiceResult<voice::VoiceRoom>> {
    auto attempt = std::make_shared<Attempt>();
    attempt->handed =
        Handed{settings.server_url,    settings.channel_id,        settings.input_device,
               settings.output_device, settings.microphone_volume, settings.muted,
               settings.sound_off,     settings.user_volumes};
    // The frame keeps no sender of its own: only the test's ends the queue.
    attempt->events.emplace(std::move(settings.events));
    // The receiver goes to the task and the sender stays on the attempt for end_newest.
    auto ending = runtime::make_oneshot<Ending>();
    attempt->ending.emplace(std::move(ending.sender));
    {
      std::lock_guard lock(state->mutex);
      state->attempts.push_back(attempt);
      state->changed.notify_all();
    }
    return run_attempt(state, attempt, std::move(ending.receiver), std::move(settings), origin);
  };
  return environment;
}

boost::asio::awaitable<voice::VoiceResult<voice::VoiceRoom>> StubVoiceRooms::run_attempt(
    std::shared_ptr<State> state, std::shared_ptr<Attempt> attempt,
    runtime::OneshotReceiver<Ending> ending, voice::VoiceJoinSettings settings,
    std::string origin) {
  // Constructed first so that ended is set on every way out, including an abort while parked on
  // the receive below.
  const EndedMark mark(state, attempt);
  auto end = co_await ending.receive();
  // An empty receive ends the attempt with a server error instead of a room.
  if (!end) co_return voice::VoiceError::server("the test is gone");
  if (end->how == Ending::How::thrown) throw std::runtime_error("the attempt broke off");
  if (end->how == Ending::How::fail) co_return std::move(*end->error);

  // Set-up only starts after a live ending. Audio failures are converted with from_audio; peer
  // connection or client failures share one server error.
  auto starting =
      audio::AudioEngine::start(settings.audio_hosts, settings.input_device, settings.output_device,
                                settings.muted, settings.sound_off, true);
  auto engine = co_await std::move(starting);
  if (!engine) co_return voice::VoiceError::from_audio(engine.error());
  const std::vector<voice::IceServer> no_servers;
  auto building_publisher = settings.peer_connections(no_servers);
  auto publisher = co_await std::move(building_publisher);
  auto building_subscriber = settings.peer_connections(no_servers);
  auto subscriber = co_await std::move(building_subscriber);
  // The client waits on kRoomClock, not on the test's manual clock.
  auto client = voice::make_voice_http_client(origin, settings.trust, kRoomClock);
  if (!publisher || !subscriber || !client) co_return voice::VoiceError::server("stub set-up");

  voice::RoomRuntime room_runtime{settings.runtime.runtime, &kRoomClock};
  // Seeded with the handed volumes. The sender goes into the room and the receiver onto the
  // attempt, so room_volumes() shows what the worker last gave the live room.
  auto volumes = runtime::make_watch(settings.user_volumes);
  {
    // Both are stored under the lock that control() and room_volumes() take.
    std::lock_guard lock(state->mutex);
    attempt->control = engine->control();
    attempt->volumes.emplace(std::move(volumes.receiver));
  }
  voice::RoomSignaling signaling{origin, settings.token, kTicket, *client, 1, 2, 3};
  voice::RemoteTracks tracks(std::make_shared<voice::TrackReaders>(*room_runtime.clock));
  co_return voice::VoiceRoom(voice::VoiceRoom::Parts{std::move(*engine),
                                                     std::move(signaling),
                                                     {},
                                                     std::move(*publisher),
                                                     std::move(*subscriber),
                                                     std::move(volumes.sender),
                                                     std::move(tracks),
                                                     room_runtime});
}

// On timeout it adds a failure and returns a default Handed, so the test reports the problem and
// goes on. Attempts are numbered from 1.
StubVoiceRooms::Handed StubVoiceRooms::wait_for_attempt(std::size_t number) {
  std::unique_lock lock(state_->mutex);
  if (!state_->changed.wait_for(lock, kHangGuard,
                                [&] { return state_->attempts.size() >= number; })) {
    ADD_FAILURE() << "attempt " << number << " did not start";
    return {};
  }
  return state_->attempts.at(number - 1)->handed;
}

std::size_t StubVoiceRooms::attempts() const {
  std::lock_guard lock(state_->mutex);
  return state_->attempts.size();
}

void StubVoiceRooms::wait_until_ended(std::size_t number) {
  std::unique_lock lock(state_->mutex);
  // The size check comes first, so at() is only reached for an attempt that is already listed.
  if (!state_->changed.wait_for(lock, kHangGuard, [&] {
        return state_->attempts.size() >= number && state_->attempts.at(number - 1)->ended;
      })) {
    ADD_FAILURE() << "attempt " << number << " did not end";
  }
}

std::shared_ptr<StubVoiceRooms::Attempt> StubVoiceRooms::newest() const {
  std::lock_guard lock(state_->mutex);
  // Throws when called before any attempt, so ending or reading a room too early stops the test.
  if (state_->attempts.empty()) throw std::logic_error("no attempt has started");
  return state_->attempts.back();
}

// Takes the sender out under the lock and sends outside it. A second call on the same attempt
// finds it empty and fails the assertion.
void StubVoiceRooms::end_newest(Ending ending) {
  auto attempt = newest();
  std::optional<runtime::OneshotSender<Ending>> sender;
  {
    std::lock_guard lock(state_->mutex);
    sender.swap(attempt->ending);
  }
  ASSERT_TRUE(sender) << "the attempt was ended before";
  // The send's result is discarded.
  static_cast<void>(sender->send(std::move(ending)));
}

// A default Ending is live, so the task goes on to build a room.
void StubVoiceRooms::succeed() { end_newest(Ending{}); }

void StubVoiceRooms::fail(voice::VoiceError error) {
  end_newest(Ending{Ending::How::fail, std::move(error)});
}

void StubVoiceRooms::throw_instead() { end_newest(Ending{Ending::How::thrown}); }

void StubVoiceRooms::send_event(voice::VoiceEvent event) {
  auto attempt = newest();
  std::lock_guard lock(state_->mutex);
  // Fails once end_events has dropped the sender, or if try_send refuses the event.
  ASSERT_TRUE(attempt->events);
  ASSERT_TRUE(attempt->events->try_send(std::move(event)));
}

void StubVoiceRooms::end_events() {
  auto attempt = newest();
  std::lock_guard lock(state_->mutex);
  // Drops the test's sender; the frame keeps none, so the queue ends and the room reads as having
  // ended on its own.
  attempt->events.reset();
}

std::shared_ptr<audio::AudioControl> StubVoiceRooms::control() const {
  auto attempt = newest();
  std::lock_guard lock(state_->mutex);
  return attempt->control;
}

audio::VolumeMap StubVoiceRooms::room_volumes() const {
  auto attempt = newest();
  std::lock_guard lock(state_->mutex);
  return attempt->volumes ? attempt->volumes->read() : audio::VolumeMap{};
}

void StubVoiceRooms::refuse_mute(bool refuse) {
  std::lock_guard lock(state_->mutex);
  state_->refuse_mute = refuse;
}

std::vector<bool> StubVoiceRooms::mute_requests() const {
  std::lock_guard lock(state_->mutex);
  return state_->mute_requests;
}

std::size_t StubVoiceRooms::close_requests() const {
  std::lock_guard lock(state_->mutex);
  return state_->close_requests;
}

}  // namespace qm::client::network::testing
