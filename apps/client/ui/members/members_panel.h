#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/ui/members/member_row.h"
#include "client/ui/voice/voice_roster.h"
#include "client/ui/widgets/button_content.h"
#include "client/ui/widgets/icon_button.h"
#include "client/ui/widgets/list_note.h"
#include "client/ui/widgets/section_label.h"
#include "client/ui/window/list_rows.h"
#include "client/ui/window/ui_state.h"
#include "ui/layout/box_layout.h"
#include "ui/layout/placed_box.h"
#include "ui/model/component.h"
#include "ui/model/conditional.h"
#include "ui/model/families.h"
#include "ui/model/item_tree.h"
#include "ui/model/items.h"
#include "ui/model/repeater.h"
#include "ui/property/callback.h"
#include "ui/property/property.h"
#include "ui/widgets/icon.h"
#include "ui/widgets/scroll_view.h"

// The right-hand column of the workspace: who belongs to the selected channel, who is in its
// voice room, and the card that invites a friend.
namespace qm::client {

class MembersVoiceRoster final : public VoiceRosterPart<MembersVoiceRoster> {
 public:
  using VoiceRosterPart::VoiceRosterPart;
};

class MembersEmptyText final : public ListNote<MembersEmptyText> {
 public:
  static constexpr float kHeight = 50;
  using ListNote::ListNote;
  void init() override;
};

class MembersInviteLabel final : public ButtonLabel<MembersInviteLabel> {
 public:
  using ButtonLabel::ButtonLabel;
  static constexpr std::string_view kText = "Пригласить друга";
};

// Violet while a friend can be invited, dimmed otherwise; no hover or pressed colours.
inline constexpr ButtonStyle kInviteButtonStyle = kOutlinedButtonStyle;

// Embedded in the workspace's tree as 55 nodes; the workspace places `root`, binds the inputs,
// answers the callbacks and lists the panel's accessible parts among its own.
struct MembersPanel final : MemberRowHost {
  static constexpr float kWidth = 232;

  MembersPanel() = default;
  MembersPanel(const MembersPanel&) = delete;
  MembersPanel& operator=(const MembersPanel&) = delete;
  ~MembersPanel() = default;

  ui::Property<std::string> channel_name;
  ui::Property<bool> online;
  ui::Property<RowModel<MemberEntry>> members;
  ui::Property<RowModel<VoiceRosterEntry>> voice_roster;
  ui::Property<std::string> account_id;
  ui::Property<bool> is_admin;
  ui::Property<bool> can_manage_channel;
  ui::Property<float> panel_height;
  ui::Callback<void()> request_invite;
  ui::Callback<void(const std::string&, const std::string&, int)> request_user_volume;
  ui::Callback<void(const std::string&)> request_remove_member;

  // Online with a channel selected.
  ui::Property<bool> invite_available;
  // Available, and no dialog open.
  ui::Property<bool> invite_enabled;
  ui::Property<std::string> member_count_text;

  // In node order; the list's items are the scroll view's, the invite button's the block's.
  ui::RectangleItem root;
  ui::RectangleItem left_border;
  ui::EmptyItem header;
  ui::TextItem subtitle;
  ui::RectangleItem separator;
  ui::Conditional<MembersVoiceRoster> roster{[this](MembersVoiceRoster& r) { place_roster(r); }};
  SectionLabel caption;
  ui::ScrollView list;
  ui::Conditional<MembersEmptyText> empty_hint{
      [this](MembersEmptyText& text) { place_empty_hint(text); }};
  ui::RectangleItem card;
  ui::EmptyItem footer;
  ui::TextItem title;
  ui::EmptyItem spacer;
  ui::RectangleItem badge;
  ui::TextItem count;
  ui::Repeater<MemberRow> rows{list.content};
  ui::Icon card_icon;
  ui::TextItem card_title;
  ui::TextItem card_body;
  IconButton<MembersInviteLabel> invite;
  ui::EmptyItem footer_cell;
  ui::TextItem footer_note;
  ui::Icon shield;

  // `host` holds the panel; `ui` outlives it.
  void init(ui::Component& host, UiState& ui);
  [[nodiscard]] UiState& ui() const override { return *ui_; }

  template <auto... At>
  static ui::NodeDecl declare_tree() {
    using P = MembersPanel;
    return ui::item<At..., &P::root>(
        ui::item<At..., &P::left_border>(),
        ui::item<At..., &P::header>(
            ui::accessible_item<At..., &P::title>(), ui::item<At..., &P::spacer>(),
            ui::item<At..., &P::badge>(ui::accessible_item<At..., &P::count>())),
        ui::accessible_item<At..., &P::subtitle>(), ui::item<At..., &P::separator>(),
        ui::dynamic<At..., &P::roster>(), SectionLabel::declare_tree<At..., &P::caption>(),
        accessible_list<At...>(), ui::dynamic<At..., &P::empty_hint>(),
        ui::item<At..., &P::card>(
            ui::Icon::declare_tree<At..., &P::card_icon>(),
            ui::accessible_item<At..., &P::card_title>(),
            ui::accessible_item<At..., &P::card_body>(),
            IconButton<MembersInviteLabel>::declare_tree<At..., &P::invite>()),
        ui::item<At..., &P::footer>(
            ui::item<At..., &P::footer_cell>(ui::Icon::declare_tree<At..., &P::shield>()),
            ui::accessible_item<At..., &P::footer_note>()));
  }
  template <auto... At>
  static constexpr auto accessible_parts() {
    using P = MembersPanel;
    using ui::a11y;
    return ui::accessible(a11y<At..., &P::title>(),
                          ui::labelled_by<At..., &P::member_count_text>(a11y<At..., &P::count>()),
                          a11y<At..., &P::subtitle>(), a11y<At..., &P::caption>(),
                          ui::vertical_list<At..., &P::list, &ui::ScrollView::root>(),
                          a11y<At..., &P::card_icon>(), a11y<At..., &P::card_title>(),
                          a11y<At..., &P::card_body>(), a11y<At..., &P::invite>(),
                          a11y<At..., &P::shield>(), a11y<At..., &P::footer_note>());
  }
  template <auto... At>
  static constexpr auto dynamic_parts() {
    using P = MembersPanel;
    return ui::DynamicParts<ui::MemberPath<At..., &P::roster>{}, ui::MemberPath<At..., &P::rows>{},
                            ui::MemberPath<At..., &P::empty_hint>{}>{} +
           IconButton<MembersInviteLabel>::dynamic_parts<At..., &P::invite>();
  }

 private:
  // The list's root is accessible: a list, read vertically.
  template <auto... At>
  static ui::NodeDecl accessible_list() {
    ui::NodeDecl decl = ui::ScrollView::declare_tree<At..., &MembersPanel::list>(
        ui::dynamic<At..., &MembersPanel::rows>());
    decl.accessible = true;
    return decl;
  }

  // What its rows ask of it.
  [[nodiscard]] const std::string& signed_in_id() const override { return account_id.get(); }
  [[nodiscard]] bool may_remove_members() const override {
    return is_admin.get() || can_manage_channel.get();
  }
  void remove_member(const std::string& id) override { request_remove_member.call(id); }

  // The column's present cells; the two branches are present only with their instance.
  [[nodiscard]] ui::PlacedCells column_cells() const;
  // Where `cell` of the full column sits.
  [[nodiscard]] ui::BoxCell placed_cell(std::size_t cell) const;
  void init_column();
  void init_header_and_footer();
  void init_card();
  void place_roster(MembersVoiceRoster& r);
  void place_empty_hint(MembersEmptyText& text);

  ui::Component* host_ = nullptr;
  UiState* ui_ = nullptr;
  ui::Property<ui::BoxLayout> column_;
  ui::Property<ui::BoxLayout> header_row_;
  ui::Property<ui::BoxLayout> footer_row_;
  ui::Property<ui::BoxLayout> card_column_;
};

}  // namespace qm::client
