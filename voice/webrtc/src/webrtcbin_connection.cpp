#include "voice/webrtc/webrtcbin_connection.h"

#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

#include <boost/system/system_error.hpp>
#include <functional>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "gstreamer.h"
#include "local_audio_track.h"
#include "opus_caps.h"
#include "promise.h"
#include "remote_track_sink.h"
#include "rtp_pass_through.h"
#include "sdp_direction.h"

namespace qm::voice::webrtc {
namespace {

constexpr std::string_view kInactive = "inactive";
constexpr std::string_view kSendOnly = "sendonly";
constexpr std::string_view kRecvOnly = "recvonly";

ConnectionState to_connection_state(GstWebRTCPeerConnectionState state) {
  switch (state) {
    case GST_WEBRTC_PEER_CONNECTION_STATE_NEW:
      return ConnectionState::new_;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTING:
      return ConnectionState::connecting;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED:
      return ConnectionState::connected;
    case GST_WEBRTC_PEER_CONNECTION_STATE_DISCONNECTED:
      return ConnectionState::disconnected;
    case GST_WEBRTC_PEER_CONNECTION_STATE_FAILED:
      return ConnectionState::failed;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CLOSED:
      return ConnectionState::closed;
  }
  return ConnectionState::unspecified;
}

GstWebRTCSDPType to_gst_type(SdpType type) {
  return type == SdpType::offer ? GST_WEBRTC_SDP_TYPE_OFFER : GST_WEBRTC_SDP_TYPE_ANSWER;
}

std::optional<std::string> description_text(GstElement* webrtcbin, const char* property) {
  GstWebRTCSessionDescription* description = nullptr;
  g_object_get(webrtcbin, property, &description, nullptr);
  if (!description) return std::nullopt;
  gchar* text = gst_sdp_message_as_text(description->sdp);
  std::string sdp(text);
  g_free(text);
  gst_webrtc_session_description_free(description);
  return sdp;
}

// State changes join or start streaming threads: they run on the blocking pool, never on a
// streaming thread nor on a runtime worker.
boost::asio::awaitable<GstStateChangeReturn> change_state(const runtime::RuntimeHandle& runtime,
                                                          GstElement* pipeline, GstState state) {
  std::shared_ptr<GstElement> held(GST_ELEMENT(gst_object_ref(pipeline)), gst::ObjectUnref{});
  // Named, not a temporary of the co_await expression: g++ 12 destroys such temporaries twice.
  auto job = [held, state] { return gst_element_set_state(held.get(), state); };
  co_return co_await runtime.spawn_blocking(std::move(job));
}

class WebRtcBinConnection;

// What GStreamer's callbacks hold. They run on GStreamer's threads and only hand work to the
// runtime: the connection is reached there, never on a streaming thread, so its last holder can
// never be a streaming thread that would then have to stop its own pipeline.
struct CallbackContext {
  runtime::RuntimeHandle runtime;
  std::weak_ptr<WebRtcBinConnection> connection;
};

// Thread contract: the public operations run in runtime tasks; GStreamer's threads reach the
// connection only through jobs on the runtime. `mutex_` is never held while the pipeline changes
// state or a webrtcbin action signal is emitted, and GStreamer's threads never take it.
class WebRtcBinConnection final : public PeerConnection,
                                  public std::enable_shared_from_this<WebRtcBinConnection> {
 public:
  WebRtcBinConnection(runtime::RuntimeHandle runtime, gst::Ref<GstElement> pipeline,
                      GstElement* webrtcbin)
      : runtime_(std::move(runtime)),
        pipeline_(std::move(pipeline)),
        webrtcbin_(webrtcbin),
        state_(runtime::make_watch(ConnectionState::new_)) {}

  // A connection dropped without close() stops its pipeline on the dropping thread.
  ~WebRtcBinConnection() override {
    gst::Ref<GstBus> bus(gst_element_get_bus(pipeline_.get()));
    gst_bus_set_sync_handler(bus.get(), nullptr, nullptr, nullptr);
    gst_element_set_state(pipeline_.get(), GST_STATE_NULL);
  }

  [[nodiscard]] GstElement* pipeline() const noexcept { return pipeline_.get(); }

  void connect_callbacks() {
    const auto context = [this] { return new CallbackContext{runtime_, weak_from_this()}; };
    const auto free_context = [](gpointer data, GClosure*) {
      delete static_cast<CallbackContext*>(data);
    };
    g_signal_connect_data(webrtcbin_, "notify::ice-gathering-state", G_CALLBACK(on_state_notify),
                          context(), free_context, GConnectFlags{});
    g_signal_connect_data(webrtcbin_, "notify::connection-state", G_CALLBACK(on_state_notify),
                          context(), free_context, GConnectFlags{});
    g_signal_connect_data(webrtcbin_, "pad-added", G_CALLBACK(on_pad_added), context(),
                          free_context, GConnectFlags{});
    g_signal_connect(webrtcbin_, "on-new-transceiver", G_CALLBACK(on_new_transceiver), nullptr);
    gst::Ref<GstBus> bus(gst_element_get_bus(pipeline_.get()));
    gst_bus_set_sync_handler(bus.get(), on_bus_message, context(),
                             [](gpointer data) { delete static_cast<CallbackContext*>(data); });
  }

  boost::asio::awaitable<VoiceResult<std::string>> create_offer() override {
    const std::function<void(GstPromise*)> emit = [this](GstPromise* promise) {
      g_signal_emit_by_name(webrtcbin_, "create-offer", nullptr, promise);
    };
    co_return co_await gst::await_promise(emit, "offer");
  }

  boost::asio::awaitable<VoiceResult<std::string>> create_answer() override {
    const std::function<void(GstPromise*)> emit = [this](GstPromise* promise) {
      g_signal_emit_by_name(webrtcbin_, "create-answer", nullptr, promise);
    };
    auto answer = co_await gst::await_promise(emit, "answer");
    if (!answer) co_return answer;
    co_return with_media_direction(*answer, held_media(), kInactive);
  }

  boost::asio::awaitable<VoiceResult<void>> set_local_description(SdpType type,
                                                                  std::string sdp) override {
    if (type == SdpType::answer) sdp = with_media_direction(sdp, held_media(), kRecvOnly);
    auto applied = co_await set_description("set-local-description", type, sdp);
    // A renegotiation leaves gathering complete and gets no notify, so look now as well.
    if (applied) refresh();
    co_return applied;
  }

  boost::asio::awaitable<VoiceResult<void>> set_remote_description(SdpType type,
                                                                   std::string sdp) override {
    std::vector<std::size_t> held;
    if (type == SdpType::offer) {
      held = media_with_direction(sdp, kInactive);
      sdp = with_media_direction(sdp, held, kSendOnly);
    }
    {
      std::lock_guard lock(mutex_);
      held_media_ = std::move(held);
    }
    co_return co_await set_description("set-remote-description", type, sdp);
  }

  runtime::OneshotReceiver<GatheringComplete> gathering_complete() override {
    auto signal = runtime::make_oneshot<GatheringComplete>();
    std::lock_guard lock(mutex_);
    // Read under the lock that refresh() holds too, so a gathering that ends meanwhile is seen
    // by one of the two.
    if (closing_) return std::move(signal.receiver);  // the dropped sender means: go on
    if (read_gathering_state() == GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE) {
      static_cast<void>(signal.sender.send({}));
    } else {
      gathering_waiters_.push_back(std::move(signal.sender));
    }
    return std::move(signal.receiver);
  }

  std::optional<std::string> local_description() override {
    auto description = description_text(webrtcbin_, "pending-local-description");
    if (!description) description = description_text(webrtcbin_, "current-local-description");
    if (!description) return std::nullopt;
    return with_media_direction(*description, held_media(), kInactive);
  }

  runtime::WatchReceiver<ConnectionState> connection_state() override {
    std::lock_guard lock(mutex_);
    return state_.receiver;
  }

  VoiceResult<std::shared_ptr<LocalAudioTrack>> add_local_audio_track() override {
    {
      std::lock_guard lock(mutex_);
      if (has_local_track_) return VoiceError::web_rtc("a local audio track is already added");
      has_local_track_ = true;
    }
    return add_local_audio_chain(pipeline_.get(), webrtcbin_);
  }

  void set_remote_track_handler(RemoteTrackHandler handler) override {
    std::lock_guard lock(mutex_);
    if (!closing_) remote_track_handler_ = std::move(handler);
  }

  boost::asio::awaitable<void> close() override {
    std::optional<runtime::WatchReceiver<ConnectionState>> first_close;
    {
      std::lock_guard lock(mutex_);
      if (closing_) first_close = state_.receiver;
      closing_ = true;
      remote_track_handler_ = nullptr;
      gathering_waiters_.clear();
    }
    if (first_close) {
      // The watch closes when the first close has finished.
      for (bool open = true; open;) open = co_await first_close->changed();
      co_return;
    }
    try {
      co_await change_state(runtime_, pipeline_.get(), GST_STATE_NULL);
    } catch (const boost::system::system_error&) {
      // The blocking pool is shutting down; stop here instead.
      gst_element_set_state(pipeline_.get(), GST_STATE_NULL);
    }
    end_remote_tracks(pipeline_.get());
    std::lock_guard lock(mutex_);
    if (state_.sender) state_.sender->send(ConnectionState::closed);
    state_.sender.reset();
  }

  // Runs on the runtime after GStreamer reported a change: reads the current states and
  // publishes them. Reading instead of carrying the reported value keeps the order right when
  // jobs overtake each other.
  void refresh() {
    GstWebRTCPeerConnectionState connection = GST_WEBRTC_PEER_CONNECTION_STATE_NEW;
    std::lock_guard lock(mutex_);
    if (read_gathering_state() == GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE) {
      for (auto& waiter : gathering_waiters_) static_cast<void>(waiter.send({}));
      gathering_waiters_.clear();
    }
    if (closing_) return;
    g_object_get(webrtcbin_, "connection-state", &connection, nullptr);
    publish(failed_ ? ConnectionState::failed : to_connection_state(connection));
  }

  void fail() {
    std::lock_guard lock(mutex_);
    failed_ = true;
    if (!closing_) publish(ConnectionState::failed);
  }

  void report_remote_track(RemoteTrack track) {
    RemoteTrackHandler handler;
    {
      std::lock_guard lock(mutex_);
      handler = remote_track_handler_;
    }
    if (handler) handler(std::move(track));
  }

 private:
  struct StateWatch {
    explicit StateWatch(runtime::Watch<ConnectionState> watch)
        : sender(std::move(watch.sender)), receiver(std::move(watch.receiver)) {}
    std::optional<runtime::WatchSender<ConnectionState>> sender;
    runtime::WatchReceiver<ConnectionState> receiver;
  };

  std::vector<std::size_t> held_media() {
    std::lock_guard lock(mutex_);
    return held_media_;
  }

  boost::asio::awaitable<VoiceResult<void>> set_description(const char* signal, SdpType type,
                                                            const std::string& sdp) {
    GstSDPMessage* message = nullptr;
    gst_sdp_message_new(&message);
    if (gst_sdp_message_parse_buffer(reinterpret_cast<const guint8*>(sdp.data()),
                                     static_cast<guint>(sdp.size()), message) != GST_SDP_OK) {
      gst_sdp_message_free(message);
      co_return VoiceError::web_rtc("the SDP cannot be read");
    }
    GstWebRTCSessionDescription* description =
        gst_webrtc_session_description_new(to_gst_type(type), message);
    const std::function<void(GstPromise*)> emit = [&](GstPromise* promise) {
      g_signal_emit_by_name(webrtcbin_, signal, description, promise);
    };
    auto applied = co_await gst::await_promise(emit);
    gst_webrtc_session_description_free(description);
    if (!applied) co_return std::move(applied).error();
    co_return VoiceResult<void>();
  }

  GstWebRTCICEGatheringState read_gathering_state() {
    GstWebRTCICEGatheringState state = GST_WEBRTC_ICE_GATHERING_STATE_NEW;
    g_object_get(webrtcbin_, "ice-gathering-state", &state, nullptr);
    return state;
  }

  // With mutex_ held. Publishes only changes: GStreamer may report one change twice.
  void publish(ConnectionState state) {
    if (!state_.sender || state == published_) return;
    published_ = state;
    state_.sender->send(state);
  }

  static void on_state_notify(GstElement*, GParamSpec*, gpointer data) {
    const auto& context = *static_cast<CallbackContext*>(data);
    context.runtime.spawn(refresh_job(context.connection));
  }

  static void on_new_transceiver(GstElement*, GstWebRTCRTPTransceiver* transceiver, gpointer) {
    // Only Opus can be answered, on whichever payload type the offer chose.
    gst::CapsRef caps(gst_caps_from_string(kAcceptedRtpCaps));
    g_object_set(transceiver, "codec-preferences", caps.get(), nullptr);
  }

  static void on_pad_added(GstElement* webrtcbin, GstPad* pad, gpointer data) {
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC) return;
    auto* pipeline = GST_ELEMENT(gst_element_get_parent(webrtcbin));
    if (!pipeline) return;
    auto track = link_remote_pad(pipeline, pad);
    gst_object_unref(pipeline);
    if (!track) return;
    const auto& context = *static_cast<CallbackContext*>(data);
    context.runtime.spawn(remote_track_job(context.connection, std::move(*track)));
  }

  static GstBusSyncReply on_bus_message(GstBus*, GstMessage* message, gpointer data) {
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
      const auto& context = *static_cast<CallbackContext*>(data);
      context.runtime.spawn(fail_job(context.connection));
    }
    // Nobody reads the bus: dropping keeps messages from piling up on it.
    return GST_BUS_DROP;
  }

  static boost::asio::awaitable<void> refresh_job(std::weak_ptr<WebRtcBinConnection> weak) {
    if (auto connection = weak.lock()) connection->refresh();
    co_return;
  }

  static boost::asio::awaitable<void> fail_job(std::weak_ptr<WebRtcBinConnection> weak) {
    if (auto connection = weak.lock()) connection->fail();
    co_return;
  }

  static boost::asio::awaitable<void> remote_track_job(std::weak_ptr<WebRtcBinConnection> weak,
                                                       RemoteTrack track) {
    if (auto connection = weak.lock()) connection->report_remote_track(std::move(track));
    co_return;
  }

  const runtime::RuntimeHandle runtime_;
  const gst::Ref<GstElement> pipeline_;
  GstElement* const webrtcbin_;  // owned by the pipeline

  std::mutex mutex_;
  StateWatch state_;
  ConnectionState published_ = ConnectionState::new_;
  bool failed_ = false;   // the pipeline reported an error
  bool closing_ = false;  // close() has begun
  bool has_local_track_ = false;
  std::vector<runtime::OneshotSender<GatheringComplete>> gathering_waiters_;
  RemoteTrackHandler remote_track_handler_;
  // The media sections that the last remote offer made inactive. webrtcbin (GStreamer 1.22)
  // takes a transceiver to inactive but never back, and a media server offers an m-line
  // inactive when its sender leaves and reuses it for the next one. So webrtcbin is shown
  // these sections as sending, which is what an answering connection of ours always receives,
  // and the answer says inactive for them again.
  std::vector<std::size_t> held_media_;
};

VoiceResult<void> configure_ice(GstElement* webrtcbin, const WebRtcBinSettings& settings) {
  GstObject* ice = nullptr;
  g_object_get(webrtcbin, "ice-agent", &ice, nullptr);
  if (!ice) return VoiceError::web_rtc("webrtcbin has no ICE agent");
  gst::Ref<GstObject> ice_ref(ice);
  // The media server ignores TCP candidates.
  g_object_set(ice, "ice-tcp", FALSE, nullptr);
  GObject* agent = nullptr;
  g_object_get(ice, "agent", &agent, nullptr);
  if (agent) {
    // Otherwise every gathering multicasts UPnP discovery on the LAN and takes longer.
    g_object_set(agent, "upnp", FALSE, nullptr);
    g_object_unref(agent);
  }
  if (settings.test_local_address) {
    gboolean added = FALSE;
    g_signal_emit_by_name(ice, "add-local-ip-address", settings.test_local_address->c_str(),
                          &added);
    if (!added) return VoiceError::web_rtc("the local address cannot be used");
  }
  return {};
}

}  // namespace

boost::asio::awaitable<VoiceResult<std::shared_ptr<PeerConnection>>> build_webrtcbin_connection(
    runtime::RuntimeHandle runtime, WebRtcBinSettings settings) {
  if (auto started = gst::ensure_initialised(); !started) co_return started.error();
  gst::Ref<GstElement> pipeline(GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new(nullptr))));
  auto webrtcbin = gst::make_element("webrtcbin");
  if (!webrtcbin) co_return webrtcbin.error();
  gst_bin_add(GST_BIN(pipeline.get()), *webrtcbin);
  // Max-bundle: a renegotiated second m-line must share the first one's transport. Latency 0:
  // the room's own jitter buffer does the waiting.
  g_object_set(*webrtcbin, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, "latency", 0u,
               nullptr);
  if (auto configured = configure_ice(*webrtcbin, settings); !configured) {
    co_return configured.error();
  }
  if (!pass_received_packets_straight(*webrtcbin)) {
    co_return VoiceError::web_rtc("webrtcbin has no RTP bin");
  }

  auto connection = std::make_shared<WebRtcBinConnection>(runtime, std::move(pipeline), *webrtcbin);
  connection->connect_callbacks();
  const auto started = co_await change_state(runtime, connection->pipeline(), GST_STATE_PLAYING);
  if (started == GST_STATE_CHANGE_FAILURE) {
    co_return VoiceError::web_rtc("the WebRTC pipeline cannot start");
  }
  co_return std::shared_ptr<PeerConnection>(std::move(connection));
}

}  // namespace qm::voice::webrtc
