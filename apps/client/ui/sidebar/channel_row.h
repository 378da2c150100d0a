#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "client/ui/widgets/button_content.h"
#include "client/ui/widgets/icon_button.h"
#include "client/ui/window/list_rows.h"
#include "ui/model/repeater.h"

// One channel in the sidebar's list: a hash and the name on a face that marks the open
// channel, and a click, Return or Space that opens it.
namespace qm::client {

struct SidebarContent;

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

  // By the list before `init`; the sidebar outlives its rows.
  void attach(SidebarContent& sidebar) { sidebar_ = &sidebar; }

  void init() override;
  ui::SizeLimits size_limits(ui::Orientation) const override { return ui::kUnconstrainedLimits; }

 private:
  SidebarContent* sidebar_ = nullptr;
};

}  // namespace qm::client
