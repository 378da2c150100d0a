#pragma once

#include <gst/gst.h>

#include <memory>

#include "voice/voice_error.h"

// Ownership of GStreamer's reference-counted objects, and its one-time start.
namespace qm::voice::webrtc::gst {

struct ObjectUnref {
  void operator()(gpointer object) const { gst_object_unref(object); }
};
struct CapsUnref {
  void operator()(GstCaps* caps) const { gst_caps_unref(caps); }
};

template <class T>
using Ref = std::unique_ptr<T, ObjectUnref>;
using CapsRef = std::unique_ptr<GstCaps, CapsUnref>;

// gst_init, once per process. Fails with WebRtc when GStreamer cannot start.
[[nodiscard]] VoiceResult<void> ensure_initialised();

// A new element of the factory `factory`, floating. Fails with a WebRtc error that names the
// element when its plugin is not installed.
[[nodiscard]] VoiceResult<GstElement*> make_element(const char* factory);

}  // namespace qm::voice::webrtc::gst
