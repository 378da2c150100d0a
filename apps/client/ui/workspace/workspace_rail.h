#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/ui/widgets/button_content.h"
#include "client/ui/widgets/icon_button.h"
#include "client/ui/window/ui_state.h"
#include "ui/layout/box_layout.h"
#include "ui/model/component.h"
#include "ui/model/items.h"

namespace qm::client {

class RailHashIcon final : public ButtonIcon<RailHashIcon, 46> {
 public:
  using ButtonIcon::ButtonIcon;
  static constexpr std::string_view kIconName = "hash";
};

class RailPlusIcon final : public ButtonIcon<RailPlusIcon, 46> {
 public:
  using ButtonIcon::ButtonIcon;
  static constexpr std::string_view kIconName = "plus";
};

class RailLinkIcon final : public ButtonIcon<RailLinkIcon, 46> {
 public:
  using ButtonIcon::ButtonIcon;
  static constexpr std::string_view kIconName = "link";
};

class RailSettingsIcon final : public ButtonIcon<RailSettingsIcon, 42> {
 public:
  using ButtonIcon::ButtonIcon;
  static constexpr std::string_view kIconName = "settings";
};

// The logo's button: a bare face over the picture. Nodes: the root, the face (accessible),
// the focus scope, the touch area.
class RailLogoButton final : public ButtonCore {
 public:
  void init(ui::Component& host, UiState& ui, ButtonSize size);

  template <auto... At>
  static ui::NodeDecl declare_tree() {
    return ui::item<At..., &RailLogoButton::root>(ui::accessible_item<At..., &RailLogoButton::face>(
        ui::item<At..., &RailLogoButton::focus>(), ui::item<At..., &RailLogoButton::touch>()));
  }
};

// The column of buttons at the workspace's left edge: the logo, the channels, new-channel and
// join-by-link buttons, the network badge and the settings button. Embedded in its host: its
// items and its four icons are the host's, placed where the host declares the rail. The
// host places `root`, binds the two inputs and handles the five callbacks. UI thread only.
class WorkspaceRail {
 public:
  WorkspaceRail() = default;
  WorkspaceRail(const WorkspaceRail&) = delete;
  WorkspaceRail& operator=(const WorkspaceRail&) = delete;

  static constexpr float kWidth = 72;

  ui::Property<bool> online;
  ui::Property<float> height;

  ui::Callback<void()> channels_requested;
  ui::Callback<void()> channels_toggled;
  ui::Callback<void()> create_channel_requested;
  ui::Callback<void()> join_link_requested;
  ui::Callback<void()> app_settings_requested;

  // The column's vertical box, the edge rule left out.
  ui::Property<ui::BoxLayout> column_layout;

  // In tree order.
  ui::RectangleItem root;
  ui::RectangleItem edge;
  ui::EmptyItem logo_block;
  ui::ImageItem logo;
  RailLogoButton logo_button;
  ui::EmptyItem gap;
  ui::RectangleItem divider;
  IconButton<RailHashIcon> channels_button;
  IconButton<RailPlusIcon> new_channel_button;
  IconButton<RailLinkIcon> join_link_button;
  ui::EmptyItem spacer;
  ui::EmptyItem badge;
  ui::RectangleItem badge_dot;
  ui::TextItem badge_text;
  IconButton<RailSettingsIcon> settings_button;

  // `host` holds the rail; `ui` outlives it.
  void init(ui::Component& host, UiState& ui);

  template <auto Member>
  static ui::NodeDecl declare_tree() {
    using R = WorkspaceRail;
    using ui::item;
    return item<Member, &R::root>(
        item<Member, &R::edge>(),
        item<Member, &R::logo_block>(ui::accessible_item<Member, &R::logo>(),
                                     RailLogoButton::declare_tree<Member, &R::logo_button>()),
        item<Member, &R::gap>(), item<Member, &R::divider>(),
        IconButton<RailHashIcon>::declare_tree<Member, &R::channels_button>(),
        IconButton<RailPlusIcon>::declare_tree<Member, &R::new_channel_button>(),
        IconButton<RailLinkIcon>::declare_tree<Member, &R::join_link_button>(),
        item<Member, &R::spacer>(),
        item<Member, &R::badge>(item<Member, &R::badge_dot>(),
                                ui::accessible_item<Member, &R::badge_text>()),
        IconButton<RailSettingsIcon>::declare_tree<Member, &R::settings_button>());
  }

  // The four icons, in the order the host refreshes and numbers them.
  template <auto Member>
  static constexpr auto dynamic_refs() {
    using R = WorkspaceRail;
    return ui::DynamicParts<
        ui::MemberPath<Member, &R::channels_button, &IconButton<RailHashIcon>::content>{},
        ui::MemberPath<Member, &R::new_channel_button, &IconButton<RailPlusIcon>::content>{},
        ui::MemberPath<Member, &R::join_link_button, &IconButton<RailLinkIcon>::content>{},
        ui::MemberPath<Member, &R::settings_button,
                       &IconButton<RailSettingsIcon>::content>{}>::kRefs;
  }

  template <auto Member>
  static constexpr auto accessible_parts() {
    using R = WorkspaceRail;
    using ui::a11y;
    return ui::accessible(a11y<Member, &R::logo>(), a11y<Member, &R::logo_button>(),
                          a11y<Member, &R::channels_button>(),
                          a11y<Member, &R::new_channel_button>(),
                          a11y<Member, &R::join_link_button>(), a11y<Member, &R::badge_text>(),
                          a11y<Member, &R::settings_button>());
  }
};

}  // namespace qm::client
