#include "remote_track_sink.h"

#include <gst/app/gstappsink.h>
#include <gst/rtp/gstrtpbuffer.h>
#include <gst/webrtc/webrtc.h>

#include <chrono>
#include <string>
#include <utility>

#include "gstreamer.h"

namespace qm::voice::webrtc {
namespace {

using PacketSender = runtime::QueueSender<RtpPacket>;

// Streaming thread: maps the buffer as RTP and offers the packet, stamped as it comes; a full or
// closed queue costs the packet, never the stream. Nothing waits on the queue: the media task
// reads it at its ticks, so a packet wakes no other thread.
GstFlowReturn on_new_sample(GstAppSink* sink, gpointer data) {
  const auto arrival = std::chrono::steady_clock::now();
  GstSample* sample = gst_app_sink_pull_sample(sink);
  if (!sample) return GST_FLOW_EOS;
  GstRTPBuffer rtp = GST_RTP_BUFFER_INIT;
  if (gst_rtp_buffer_map(gst_sample_get_buffer(sample), GST_MAP_READ, &rtp)) {
    const auto* payload = static_cast<const std::uint8_t*>(gst_rtp_buffer_get_payload(&rtp));
    RtpPacket packet{gst_rtp_buffer_get_seq(&rtp),
                     gst_rtp_buffer_get_timestamp(&rtp),
                     {payload, payload + gst_rtp_buffer_get_payload_len(&rtp)},
                     arrival};
    gst_rtp_buffer_unmap(&rtp);
    static_cast<void>(static_cast<PacketSender*>(data)->try_send(std::move(packet)));
  }
  gst_sample_unref(sample);
  return GST_FLOW_OK;
}

void free_sender(gpointer data) { delete static_cast<PacketSender*>(data); }

struct PadMedia {
  std::string kind;
  std::string encoding_name;
};

PadMedia read_pad_media(GstPad* pad) {
  gst::CapsRef caps(gst_pad_get_current_caps(pad));
  if (!caps) caps.reset(gst_pad_query_caps(pad, nullptr));
  PadMedia media;
  if (!caps || gst_caps_is_empty(caps.get())) return media;
  const GstStructure* structure = gst_caps_get_structure(caps.get(), 0);
  if (const gchar* kind = gst_structure_get_string(structure, "media")) media.kind = kind;
  if (const gchar* name = gst_structure_get_string(structure, "encoding-name")) {
    media.encoding_name = name;
  }
  return media;
}

std::optional<std::string> read_mid(GstPad* pad) {
  GstWebRTCRTPTransceiver* transceiver = nullptr;
  g_object_get(pad, "transceiver", &transceiver, nullptr);
  if (!transceiver) return std::nullopt;
  gchar* mid = nullptr;
  g_object_get(transceiver, "mid", &mid, nullptr);
  gst_object_unref(transceiver);
  if (!mid) return std::nullopt;
  std::string text(mid);
  g_free(mid);
  return text;
}

bool link_sink(GstElement* pipeline, GstPad* pad, GstElement* sink) {
  // Neither waits for the pipeline's clock nor holds up its state changes.
  g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
  gst_bin_add(GST_BIN(pipeline), sink);
  gst::Ref<GstPad> sink_pad(gst_element_get_static_pad(sink, "sink"));
  const bool linked = gst_pad_link(pad, sink_pad.get()) == GST_PAD_LINK_OK;
  gst_element_sync_state_with_parent(sink);
  return linked;
}

}  // namespace

std::optional<RemoteTrack> link_remote_pad(GstElement* pipeline, GstPad* pad) {
  PadMedia media = read_pad_media(pad);
  if (media.kind != "audio" || g_ascii_strcasecmp(media.encoding_name.c_str(), "OPUS") != 0) {
    // Only Opus can have been answered; anything else is consumed so it cannot stall the rest.
    if (GstElement* discard = gst_element_factory_make("fakesink", nullptr)) {
      static_cast<void>(link_sink(pipeline, pad, discard));
    }
    return std::nullopt;
  }
  GstElement* sink = gst_element_factory_make("appsink", nullptr);
  if (!sink) return std::nullopt;
  auto queue = runtime::make_bounded_queue<RtpPacket>(kRemoteTrackQueuePackets);
  GstAppSinkCallbacks callbacks{};
  callbacks.new_sample = on_new_sample;
  gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, new PacketSender(queue.sender),
                             free_sender);
  if (!link_sink(pipeline, pad, sink)) return std::nullopt;
  return RemoteTrack{std::move(media.kind), "audio/" + media.encoding_name, read_mid(pad),
                     std::move(queue.receiver)};
}

void end_remote_tracks(GstElement* pipeline) {
  GstIterator* elements = gst_bin_iterate_elements(GST_BIN(pipeline));
  GValue item = G_VALUE_INIT;
  while (gst_iterator_next(elements, &item) == GST_ITERATOR_OK) {
    auto* element = static_cast<GstElement*>(g_value_get_object(&item));
    if (GST_IS_APP_SINK(element)) {
      // Replacing the callbacks frees the old ones' sender, which ends the track's queue.
      GstAppSinkCallbacks none{};
      gst_app_sink_set_callbacks(GST_APP_SINK(element), &none, nullptr, nullptr);
    }
    g_value_reset(&item);
  }
  g_value_unset(&item);
  gst_iterator_free(elements);
}

}  // namespace qm::voice::webrtc
