#include "rtp_pass_through.h"

#include "gstreamer.h"

namespace qm::voice::webrtc {
namespace {

// The room orders and paces each speaker's packets in its own jitter buffer, which judges late
// packets by their arrival; rtpbin's, even with no latency, adds a thread and a wake-up per
// packet in front of it. The stand-in is an identity element that also takes the jitter-buffer
// properties that rtpbin and webrtcbin set without looking for them first, and ignores them:
// there is nothing to configure. rtpbin looks for everything else before it uses it.
enum : guint { kLatency = 1, kDoLost, kDoRetransmission };

void ignore_property(GObject*, guint, const GValue*, GParamSpec*) {}

void default_property(GObject*, guint, GValue* value, GParamSpec* pspec) {
  g_param_value_set_default(pspec, value);
}

void init_class(gpointer klass, gpointer) {
  auto* object_class = G_OBJECT_CLASS(klass);
  object_class->set_property = ignore_property;
  object_class->get_property = default_property;
  constexpr auto kFlags = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS);
  g_object_class_install_property(object_class, kLatency,
                                  g_param_spec_uint("latency", "", "", 0, G_MAXUINT, 0, kFlags));
  g_object_class_install_property(object_class, kDoLost,
                                  g_param_spec_boolean("do-lost", "", "", FALSE, kFlags));
  g_object_class_install_property(object_class, kDoRetransmission,
                                  g_param_spec_boolean("do-retransmission", "", "", FALSE, kFlags));
}

constexpr char kTypeName[] = "QuillmoorRtpPassThrough";

// Registered once, on identity's type, which exists only once its plugin is loaded; 0 when it
// cannot be. A process can hold this code twice (a program that links the room and also loads
// the media module): type names are process-wide, so the copy that registered first serves both.
GType pass_through_type() {
  static const GType type = [] {
    if (const GType registered = g_type_from_name(kTypeName); registered != 0) return registered;
    gst::Ref<GstElementFactory> factory(gst_element_factory_find("identity"));
    if (!factory) return GType{0};
    gst::Ref<GstPluginFeature> loaded(gst_plugin_feature_load(GST_PLUGIN_FEATURE(factory.get())));
    if (!loaded) return GType{0};
    const GType parent = gst_element_factory_get_element_type(GST_ELEMENT_FACTORY(loaded.get()));
    if (parent == 0) return GType{0};
    GTypeQuery query{};
    g_type_query(parent, &query);
    GTypeInfo info{};
    info.class_size = static_cast<guint16>(query.class_size);
    info.class_init = init_class;
    info.instance_size = static_cast<guint16>(query.instance_size);
    const GType registered = g_type_register_static(parent, kTypeName, &info, GTypeFlags{});
    return registered != 0 ? registered : g_type_from_name(kTypeName);
  }();
  return type;
}

GstElement* make_pass_through(GstElement*, guint, gpointer) {
  return GST_ELEMENT(g_object_new(pass_through_type(), nullptr));
}

}  // namespace

bool pass_received_packets_straight(GstElement* webrtcbin) {
  if (pass_through_type() == 0) return false;
  GstIterator* elements = gst_bin_iterate_elements(GST_BIN(webrtcbin));
  GValue item = G_VALUE_INIT;
  bool found = false;
  while (!found && gst_iterator_next(elements, &item) == GST_ITERATOR_OK) {
    auto* element = static_cast<GstElement*>(g_value_get_object(&item));
    GstElementFactory* factory = gst_element_get_factory(element);
    if (factory && g_strcmp0(gst_plugin_feature_get_name(factory), "rtpbin") == 0) {
      g_signal_connect(element, "request-jitterbuffer", G_CALLBACK(make_pass_through), nullptr);
      found = true;
    }
    g_value_reset(&item);
  }
  g_value_unset(&item);
  gst_iterator_free(elements);
  return found;
}

}  // namespace qm::voice::webrtc
