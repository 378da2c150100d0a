/*
 * Starts GStreamer once per process and makes elements, turning a failed start or a missing plugin
 * into a WebRtc error.
 */
#include "gstreamer.h"

#include <mutex>
#include <string>

namespace qm::voice::webrtc::gst {

VoiceResult<void> ensure_initialised() {
  static std::once_flag once;
  static std::string failure;
  // A failed start is kept in `failure`, so every later call reports the same error without
  // retrying.
  std::call_once(once, [] {
    GError* error = nullptr;
    if (!gst_init_check(nullptr, nullptr, &error)) {
      failure = error ? error->message : "GStreamer could not start";
      g_clear_error(&error);
    }
  });
  if (!failure.empty()) return VoiceError::web_rtc(failure);
  return {};
}

VoiceResult<GstElement*> make_element(const char* factory) {
  if (GstElement* element = gst_element_factory_make(factory, nullptr)) return element;
  return VoiceError::web_rtc(std::string("GStreamer element \"") + factory + "\" is not installed");
}

}  // namespace qm::voice::webrtc::gst
