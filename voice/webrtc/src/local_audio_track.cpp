#include "local_audio_track.h"

#include <gst/app/gstappsrc.h>
#include <gst/webrtc/webrtc.h>

#include <string>

#include "gstreamer.h"
#include "opus_caps.h"

namespace qm::voice::webrtc {
namespace {

// About a second of packets waits for a sender that is not negotiated yet; older ones give way.
constexpr guint kQueuedSamples = 50;

class AppSrcTrack final : public LocalAudioTrack {
 public:
  explicit AppSrcTrack(gst::Ref<GstElement> appsrc) : appsrc_(std::move(appsrc)) {}

  VoiceResult<void> write_sample(std::uint64_t frame,
                                 std::span<const std::uint8_t> packet) override {
    constexpr auto kDuration =
        static_cast<GstClockTime>(std::chrono::nanoseconds(kSampleDuration).count());
    GstBuffer* buffer = gst_buffer_new_memdup(packet.data(), packet.size());
    // rtpopuspay derives the RTP time stamps from these, so they follow the frame count.
    GST_BUFFER_PTS(buffer) = frame * kDuration;
    GST_BUFFER_DURATION(buffer) = kDuration;
    const GstFlowReturn flow = gst_app_src_push_buffer(GST_APP_SRC(appsrc_.get()), buffer);
    if (flow != GST_FLOW_OK) return VoiceError::web_rtc(gst_flow_get_name(flow));
    return {};
  }

 private:
  gst::Ref<GstElement> appsrc_;
};

VoiceResult<GstElement*> make_chain_element(GstElement* pipeline, const char* factory) {
  auto element = gst::make_element(factory);
  if (element) gst_bin_add(GST_BIN(pipeline), *element);
  return element;
}

}  // namespace

VoiceResult<std::shared_ptr<LocalAudioTrack>> add_local_audio_chain(GstElement* pipeline,
                                                                    GstElement* webrtcbin) {
  auto appsrc = make_chain_element(pipeline, "appsrc");
  if (!appsrc) return appsrc.error();
  auto payloader = make_chain_element(pipeline, "rtpopuspay");
  if (!payloader) return payloader.error();
  auto filter = make_chain_element(pipeline, "capsfilter");
  if (!filter) return filter.error();

  gst::CapsRef source_caps(gst_caps_from_string(kLocalOpusCaps));
  g_object_set(*appsrc, "is-live", TRUE, "format", GST_FORMAT_TIME, "caps", source_caps.get(),
               "max-buffers", static_cast<guint64>(kQueuedSamples), "max-bytes",
               static_cast<guint64>(0), "leaky-type", GST_APP_LEAKY_TYPE_DOWNSTREAM, nullptr);
  // The offer must name the stream's SSRC: a media server that cannot tie the packets to the
  // m-line drops them. webrtcbin writes it into the offer only from caps that carry it, which
  // otherwise happens only once a packet has passed before the offer.
  const guint ssrc = g_random_int();
  g_object_set(*payloader, "pt", 111u, "ssrc", ssrc, nullptr);
  gst::CapsRef rtp_caps(gst_caps_from_string(kPublishedRtpCaps));
  gst_caps_set_simple(rtp_caps.get(), "ssrc", G_TYPE_UINT, ssrc, nullptr);
  g_object_set(*filter, "caps", rtp_caps.get(), nullptr);

  gst::Ref<GstPad> sink_pad(gst_element_request_pad_simple(webrtcbin, "sink_%u"));
  gst::Ref<GstPad> filter_pad(gst_element_get_static_pad(*filter, "src"));
  if (!sink_pad || !gst_element_link_many(*appsrc, *payloader, *filter, nullptr) ||
      gst_pad_link(filter_pad.get(), sink_pad.get()) != GST_PAD_LINK_OK) {
    return VoiceError::web_rtc("the local audio track could not be linked");
  }
  GstWebRTCRTPTransceiver* transceiver = nullptr;
  g_object_get(sink_pad.get(), "transceiver", &transceiver, nullptr);
  if (!transceiver) return VoiceError::web_rtc("the local audio track has no transceiver");
  // The connection's default preferences leave the payload type open for answers; an offer
  // needs the fixed caps, or webrtcbin drops the m-line.
  g_object_set(transceiver, "direction", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDONLY,
               "codec-preferences", rtp_caps.get(), nullptr);
  gst_object_unref(transceiver);

  for (GstElement* element : {*filter, *payloader, *appsrc}) {
    gst_element_sync_state_with_parent(element);
  }
  return std::make_shared<AppSrcTrack>(gst::Ref<GstElement>(GST_ELEMENT(gst_object_ref(*appsrc))));
}

}  // namespace qm::voice::webrtc
