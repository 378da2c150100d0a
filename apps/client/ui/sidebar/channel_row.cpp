/*
 * Builds one sidebar channel row. Properties bound to the row's entry and to its host decide
 * whether the row is current and what its face reads, and a click asks the host to open the
 * entry's channel. `attach` must set the host before `init`, or `init` stops with a fatal error.
 * The marker strip is clipped away on every row except the current one.
 */
#include "client/ui/sidebar/channel_row.h"

#include <variant>

#include "client/ui/widgets/theme.h"
#include "ui/fatal.h"

namespace qm::client {
namespace {

// The face starts 6 px from the row's left, which leaves the strip where the marker sits. The
// face's width is the host's row width less this inset.
constexpr float kFaceX = 6;
constexpr float kFaceY = 1;
constexpr float kFaceHeight = 42;

}  // namespace

void ChannelRowNote::init() {
  ButtonLabel::init();
  text.text.set_binding([this] {
    return from_parent<ChannelRow>([](ChannelRow& row) { return row.data.get().name; });
  });
}

ChannelRow::ChannelRow(ui::ComponentLinks links) : RowComponent(std::move(links)) {
  list_length.set(kHeight);
}

void ChannelRow::init() {
  if (host_ == nullptr) {
    ui::fatal("a channel row outside the sidebar");
  }
  // Reads the host's open channel id inside the binding, so the marker and active state follow the
  // open channel.
  is_current.set_binding([this] { return data.get().id == host_->open_channel_id(); });
  title.set_binding([this] {
    const std::string& name = data.get().name;
    return name.empty() ? std::string("Каналы") : name;
  });

  root.y.set_binding([this] { return list_position.get(); });
  root.width.set(host_->row_width());
  root.height.set(kHeight);
  marker_wrapper.clip.set_binding([this] { return !is_current.get(); });
  // In the strip left of the face, where it shows.
  marker.y.set(4);
  marker.width.set(3);
  marker.height.set(34);
  marker.background.set(theme::kAccent);
  marker.border_radius.set(2);

  face.init(*this, host_->ui(), ButtonSize{host_->row_width() - kFaceX, kFaceHeight},
            kQuietButtonStyle);
  face.root.x.set(kFaceX);
  face.root.y.set(kFaceY);
  face.active.set_binding([this] { return is_current.get(); });
  face.label.condition.set_binding([this] { return !data.get().name.empty(); });
  face.accessible_label.set_binding([this] { return title.get(); });
  // `get_untracked` reads the id when the click happens, without making the handler depend on the
  // entry.
  face.clicked.set_handler([this] { host_->open_channel(data.get_untracked().id); });
}

}  // namespace qm::client
