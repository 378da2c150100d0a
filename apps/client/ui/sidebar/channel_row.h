#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "client/ui/widgets/button_content.h"
#include "client/ui/widgets/icon_button.h"
#include "client/ui/window/list_rows.h"
#include "client/ui/window/ui_state.h"
#include "ui/model/repeater.h"

// One channel in the sidebar's list: a hash and the name on a face that marks the open
// channel, and a click, Return or Space that opens it.
namespace qm::client {

// What a channel row asks of the sidebar that lists it; the sidebar outlives its rows.
class ChannelRowHost {
 public:
  [[nodiscard]] virtual UiState& ui() const = 0;
  // The open channel's id, tracked: its row shows the marker.
  [[nodiscard]] virtual const std::string& open_channel_id() const = 0;
  [[nodiscard]] virtual float row_width() const = 0;
  virtual void open_channel(const std::string& id) = 0;

 protected:
  ChannelRowHost() = default;
  ChannelRowHost(const ChannelRowHost&) = default;
  ChannelRowHost& operator=(const ChannelRowHost&) = default;
  ~ChannelRowHost() = default;
};

class ChannelRowHashIcon final : public ButtonIcon<ChannelRowHashIcon, 42> {
 public:
  using ButtonIcon::ButtonIcon;
  static constexpr std::string_view kIconName = "hash";
};

class ChannelRowNote final : public ButtonLabel<ChannelRowNote> {
 public:
  using ButtonLabel::ButtonLabel;
  void init() override;
};

class ChannelRow final : public ui::RowComponent<ChannelRow, ChannelEntry> {
 public:
  static constexpr float kHeight = 48;

  explicit ChannelRow(ui::ComponentLinks links);

  ui::EmptyItem root;
  // Shows the marker only on the open channel's row.
  ui::ClipItem marker_wrapper;
  ui::RectangleItem marker;
  LabelledIconButton<ChannelRowHashIcon, ChannelRowNote> face;

  ui::Property<bool> is_current;
  // The name, or "Каналы" for a channel without one.
  ui::Property<std::string> title;

  static ui::NodeDecl declare_tree() {
    return ui::item<&ChannelRow::root>(
        ui::item<&ChannelRow::marker_wrapper>(ui::item<&ChannelRow::marker>()),
        LabelledIconButton<ChannelRowHashIcon, ChannelRowNote>::declare_tree<&ChannelRow::face>());
  }
  static constexpr auto dynamic_parts() {
    return LabelledIconButton<ChannelRowHashIcon,
                              ChannelRowNote>::dynamic_parts<&ChannelRow::face>();
  }
  static ui::A11yList accessible_parts() { return ui::accessible(ui::a11y<&ChannelRow::face>()); }

  // By the list before `init`.
  void attach(ChannelRowHost& host) { host_ = &host; }

  void init() override;
  ui::SizeLimits size_limits(ui::Orientation) const override { return ui::kUnconstrainedLimits; }

 private:
  ChannelRowHost* host_ = nullptr;
};

}  // namespace qm::client
