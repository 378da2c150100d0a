#include "promise.h"

#include <gst/webrtc/webrtc.h>

#include <optional>
#include <utility>

#include "runtime/oneshot.h"

namespace qm::voice::webrtc::gst {
namespace {

struct PendingReply {
  runtime::OneshotSender<VoiceResult<std::string>> sender;
  const char* description_field;
};

VoiceResult<std::string> read_reply(GstPromise* promise, const char* description_field) {
  // Called once the promise has changed, so this does not wait.
  if (gst_promise_wait(promise) != GST_PROMISE_RESULT_REPLIED) {
    return VoiceError::web_rtc("the operation was interrupted");
  }
  const GstStructure* reply = gst_promise_get_reply(promise);
  if (reply && gst_structure_has_field(reply, "error")) {
    GError* error = nullptr;
    gst_structure_get(reply, "error", G_TYPE_ERROR, &error, nullptr);
    std::string text = error && error->message ? error->message : "unknown error";
    g_clear_error(&error);
    return VoiceError::web_rtc(std::move(text));
  }
  if (!description_field) return std::string();
  GstWebRTCSessionDescription* description = nullptr;
  if (!reply || !gst_structure_get(reply, description_field, GST_TYPE_WEBRTC_SESSION_DESCRIPTION,
                                   &description, nullptr)) {
    return VoiceError::web_rtc(std::string("the reply holds no ") + description_field);
  }
  gchar* text = gst_sdp_message_as_text(description->sdp);
  std::string sdp(text);
  g_free(text);
  gst_webrtc_session_description_free(description);
  return sdp;
}

// Runs on webrtcbin's own thread: reads the reply and hands it over, never waiting.
void on_reply(GstPromise* promise, gpointer data) {
  auto& pending = *static_cast<PendingReply*>(data);
  // The waiting task may have been cancelled; then nobody wants the reply.
  static_cast<void>(pending.sender.send(read_reply(promise, pending.description_field)));
}

void free_pending(gpointer data) { delete static_cast<PendingReply*>(data); }

}  // namespace

boost::asio::awaitable<VoiceResult<std::string>> await_promise(
    const std::function<void(GstPromise*)>& emit, const char* description_field) {
  auto reply = runtime::make_oneshot<VoiceResult<std::string>>();
  GstPromise* promise = gst_promise_new_with_change_func(
      on_reply, new PendingReply{std::move(reply.sender), description_field}, free_pending);
  emit(promise);
  gst_promise_unref(promise);
  auto received = co_await reply.receiver.receive();
  // Dropped unreplied: the connection went away under the operation.
  if (!received) co_return VoiceError::web_rtc("the operation was dropped");
  co_return std::move(*received);
}

}  // namespace qm::voice::webrtc::gst
