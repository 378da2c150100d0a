/*
 * Declares the channel column as a plain struct that a host splices into its own item tree, plus
 * the small components the column shows only some of the time. The host calls init(host, ui), then
 * uses declare_tree, accessible_parts and dynamic_parts with its own member path as the At...
 * prefix; all three name the same members. Each Conditional member carries a lambda that places
 * its instance through a private place_* method, which reads the column_ or card_rows_ box layout
 * and skips cells whose branch is absent. The rows repeater builds ChannelRow instances inside the
 * scroll view's content. Those rows ask the column back through the ChannelRowHost overrides.
 */
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/ui/sidebar/channel_row.h"
#include "client/ui/voice/voice_control_bar.h"
#include "client/ui/voice/voice_join_panel.h"
#include "client/ui/voice/voice_mic_status.h"
#include "client/ui/voice/voice_roster.h"
#include "client/ui/widgets/avatar.h"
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

// The channel column: brand, the welcome card while nothing is open, the channels, the join
// entry, the open channel's voice roster, the voice card and the user's footer. One type,
// shown inline beside the rail and again in the overlay of a narrow window.
namespace qm::client {

// A rounded card with an icon beside two accessible text lines, a title over a subtitle; the
// column places its `card` item in the kWelcomeCell slot.
class SidebarWelcomeCard final : public ui::ComponentOf<SidebarWelcomeCard> {
 public:
  static constexpr float kHeight = 58;
  using ComponentOf::ComponentOf;

  ui::RectangleItem card;
  ui::Icon icon;
  ui::EmptyItem column;
  ui::TextItem title;
  ui::TextItem subtitle;

  // Node order is the card, then the icon's own subtree, then the column holding title and
  // subtitle; only the two text items are declared accessible here, and accessible_parts adds the
  // icon.
  static ui::NodeDecl declare_tree() {
    using C = SidebarWelcomeCard;
    return ui::item<&C::card>(ui::Icon::declare_tree<&C::icon>(),
                              ui::item<&C::column>(ui::accessible_item<&C::title>(),
                                                   ui::accessible_item<&C::subtitle>()));
  }

  void init() override;
  ui::SizeLimits size_limits(ui::Orientation orientation) const override;
  static ui::A11yList accessible_parts() {
    using C = SidebarWelcomeCard;
    return ui::accessible(ui::a11y<&C::icon>(), ui::a11y<&C::title>(), ui::a11y<&C::subtitle>());
  }

 private:
  // The row holds the icon and the text column; the lines are the title and the subtitle.
  enum RowCell : std::size_t { kIconCell, kColumnCell };
  [[nodiscard]] std::vector<ui::SizeLimits> cells() const;
  ui::Property<ui::BoxLayout> row_;
  ui::Property<ui::BoxLayout> lines_;
};

// Eight pixels under the welcome card.
class SidebarNote final : public ui::ComponentOf<SidebarNote> {
 public:
  static constexpr float kHeight = 8;
  using ComponentOf::ComponentOf;
  ui::EmptyItem spacer;
  static ui::NodeDecl declare_tree() { return ui::item<&SidebarNote::spacer>(); }
  // A fixed extent of kHeight along the given orientation and nothing else; the spacer has no
  // content to measure.
  ui::SizeLimits size_limits(ui::Orientation orientation) const override {
    return ui::fixed_height_limits(orientation, kHeight);
  }
};

// The second template argument is 30 here and 34 for the join and settings icons; only kIconName
// tells the three apart otherwise.
class SidebarCreateChannelIcon final : public ButtonIcon<SidebarCreateChannelIcon, 30> {
 public:
  using ButtonIcon::ButtonIcon;
  static constexpr std::string_view kIconName = "plus";
};

// Shown under the list when there are no rows to show; the tests show its text switching between
// an online and an offline wording.
class ChannelListEmptyText final : public ListNote<ChannelListEmptyText> {
 public:
  static constexpr float kHeight = 42;
  using ListNote::ListNote;
  void init() override;
};

class SidebarJoinLinkIcon final : public ButtonIcon<SidebarJoinLinkIcon, 34> {
 public:
  using ButtonIcon::ButtonIcon;
  static constexpr std::string_view kIconName = "link";
};

class SidebarJoinLinkLabel final : public ButtonLabel<SidebarJoinLinkLabel> {
 public:
  using ButtonLabel::ButtonLabel;
  static constexpr std::string_view kText = "Войти по ссылке";
};

class SidebarSettingsIcon final : public ButtonIcon<SidebarSettingsIcon, 34> {
 public:
  using ButtonIcon::ButtonIcon;
  static constexpr std::string_view kIconName = "settings";
};

// Adds nothing to VoiceRosterPart; place_roster puts it in the kRosterCell slot, and teardown
// traces report it under this type's name.
class SidebarVoiceRoster final : public VoiceRosterPart<SidebarVoiceRoster> {
 public:
  using VoiceRosterPart::VoiceRosterPart;
};

// Embedded in its host's tree as 78 nodes; the host places `root`, binds the inputs,
// answers the callbacks and lists the column's accessible parts among its own.
struct SidebarContent final : ChannelRowHost {
  // Rows are kWidth minus 32 wide, so 228 gives the 196-pixel list and roster width the tests
  // check.
  static constexpr float kWidth = 228;

  SidebarContent() = default;
  // Copying is deleted because every Conditional initializer captures `this`; a copy's placement
  // lambdas would still place items into the source object.
  SidebarContent(const SidebarContent&) = delete;
  SidebarContent& operator=(const SidebarContent&) = delete;
  ~SidebarContent() = default;

  // Inputs.
  ui::Property<std::string> channel_id;
  ui::Property<bool> busy;
  ui::Property<RowModel<ChannelEntry>> channel_list;
  ui::Property<bool> online;
  ui::Property<bool> sound_off;
  ui::Property<float> window_height;
  ui::Property<bool> is_admin;
  ui::Property<bool> mic_muted;
  ui::Property<std::string> nickname;
  ui::Property<std::string> profile_caption;
  ui::Property<bool> voice_connected;
  ui::Property<bool> voice_connecting;
  ui::Property<float> voice_level;
  ui::Property<RowModel<VoiceRosterEntry>> voice_roster;
  ui::Property<std::string> voice_status;

  // Rows reach this through open_channel with the id of the row picked, including the channel
  // already open.
  ui::Callback<void(const std::string&)> select_channel;
  ui::Callback<void()> toggle_voice;
  ui::Callback<void()> toggle_mute;
  ui::Callback<void()> toggle_sound;
  ui::Callback<void()> open_create_channel;
  ui::Callback<void()> open_join_link;
  ui::Callback<void()> open_settings;
  ui::Callback<void(const std::string&, const std::string&, int)> open_user_volume;
  // The voice card's buttons raise these; each forwards to its toggle.
  ui::Callback<void()> voice_clicked;
  ui::Callback<void()> mute_clicked;
  ui::Callback<void()> sound_clicked;

  // Online and no command under way.
  ui::Property<bool> create_enabled;
  ui::Property<bool> join_enabled;
  ui::Property<bool> can_join_voice;

  // In node order.
  ui::RectangleItem root;
  ui::RectangleItem edge;
  ui::EmptyItem header;
  ui::TextItem tagline;
  ui::EmptyItem spacer;
  // The welcome card and the note under it each place their single item into their own column cell
  // when built.
  ui::Conditional<SidebarWelcomeCard> welcome_card{
      [this](SidebarWelcomeCard& c) { place_in_column(c.card, kWelcomeCell); }};
  ui::Conditional<SidebarNote> welcome_note{
      [this](SidebarNote& n) { place_in_column(n.spacer, kNoteCell); }};
  ui::EmptyItem heading_row;
  ui::ScrollView list;
  ui::Conditional<ChannelListEmptyText> empty_text{
      [this](ChannelListEmptyText& t) { place_empty_text(t); }};
  LabelledIconButton<SidebarJoinLinkIcon, SidebarJoinLinkLabel> join_button;
  ui::Conditional<SidebarVoiceRoster> roster{[this](SidebarVoiceRoster& r) { place_roster(r); }};
  ui::RectangleItem voice_card;
  ui::RectangleItem separator;
  ui::EmptyItem footer;
  ui::TextItem brand;
  ui::EmptyItem brand_space;
  ui::RectangleItem badge;
  ui::TextItem badge_text;
  SectionLabel heading;
  IconButton<SidebarCreateChannelIcon> create_button;
  // Takes the scroll view's content as its parent, so `list` has to stay declared above `rows`:
  // members are built in declaration order, and moving `list` below would hand over an unbuilt
  // content item.
  ui::Repeater<ChannelRow> rows{list.content};
  ui::EmptyItem voice_title_row;
  ui::TextItem voice_status_text;
  // In the room the control bar and the microphone line, out of it the join panel.
  ui::Conditional<VoiceControlBar> voice_bar{[this](VoiceControlBar& b) { place_voice_bar(b); }};
  ui::Conditional<VoiceJoinPanel> join_panel{[this](VoiceJoinPanel& p) { place_join_panel(p); }};
  ui::Conditional<VoiceMicStatusText> microphone_status{
      [this](VoiceMicStatusText& t) { place_microphone_status(t); }};
  ui::Icon voice_icon;
  ui::TextItem voice_title;
  Avatar avatar;
  ui::EmptyItem name_column;
  IconButton<SidebarSettingsIcon> settings_button;
  ui::TextItem name;
  ui::TextItem role_line;

  // `host` holds the column; `ui` outlives it.
  void init(ui::Component& host, UiState& ui);
  [[nodiscard]] UiState& ui() const override { return *ui_; }

  // At... is the path from the host down to this column, and every node is addressed as that path
  // plus one member. The list area is marked accessible so the scroll view is a node of its own,
  // role List in the tests. The Conditionals and the repeater enter as dynamic nodes and are only
  // filled while an instance exists.
  template <auto... At>
  static ui::NodeDecl declare_tree() {
    using S = SidebarContent;
    ui::NodeDecl list_area =
        ui::ScrollView::declare_tree<At..., &S::list>(ui::dynamic<At..., &S::rows>());
    list_area.accessible = true;
    return ui::item<At..., &S::root>(
        ui::item<At..., &S::edge>(),
        ui::item<At..., &S::header>(
            ui::accessible_item<At..., &S::brand>(), ui::item<At..., &S::brand_space>(),
            ui::item<At..., &S::badge>(ui::accessible_item<At..., &S::badge_text>())),
        ui::accessible_item<At..., &S::tagline>(), ui::item<At..., &S::spacer>(),
        ui::dynamic<At..., &S::welcome_card>(), ui::dynamic<At..., &S::welcome_note>(),
        ui::item<At..., &S::heading_row>(
            SectionLabel::declare_tree<At..., &S::heading>(),
            IconButton<SidebarCreateChannelIcon>::declare_tree<At..., &S::create_button>()),
        std::move(list_area), ui::dynamic<At..., &S::empty_text>(),
        LabelledIconButton<SidebarJoinLinkIcon,
                           SidebarJoinLinkLabel>::declare_tree<At..., &S::join_button>(),
        ui::dynamic<At..., &S::roster>(),
        ui::item<At..., &S::voice_card>(
            ui::item<At..., &S::voice_title_row>(ui::Icon::declare_tree<At..., &S::voice_icon>(),
                                                 ui::accessible_item<At..., &S::voice_title>()),
            ui::accessible_item<At..., &S::voice_status_text>(),
            ui::dynamic<At..., &S::voice_bar>(), ui::dynamic<At..., &S::join_panel>(),
            ui::dynamic<At..., &S::microphone_status>()),
        ui::item<At..., &S::separator>(),
        ui::item<At..., &S::footer>(
            Avatar::declare_tree<At..., &S::avatar>(),
            ui::item<At..., &S::name_column>(ui::accessible_item<At..., &S::name>(),
                                             ui::accessible_item<At..., &S::role_line>()),
            IconButton<SidebarSettingsIcon>::declare_tree<At..., &S::settings_button>()));
  }
  // The name item takes its accessible label from the nickname property. The list is reported as
  // vertical, which the tests read back as the orientation text.
  template <auto... At>
  static constexpr auto accessible_parts() {
    using S = SidebarContent;
    using ui::a11y;
    return ui::accessible(a11y<At..., &S::brand>(), a11y<At..., &S::badge_text>(),
                          a11y<At..., &S::tagline>(), a11y<At..., &S::heading>(),
                          a11y<At..., &S::create_button>(),
                          ui::vertical_list<At..., &S::list, &ui::ScrollView::root>(),
                          a11y<At..., &S::join_button>(), a11y<At..., &S::voice_icon>(),
                          a11y<At..., &S::voice_title>(), a11y<At..., &S::voice_status_text>(),
                          ui::labelled_by<At..., &S::nickname>(a11y<At..., &S::name>()),
                          a11y<At..., &S::role_line>(), a11y<At..., &S::settings_button>());
  }
  // Dynamic nodes 0 to 11.
  template <auto... At>
  static constexpr auto dynamic_parts() {
    using S = SidebarContent;
    using Join = LabelledIconButton<SidebarJoinLinkIcon, SidebarJoinLinkLabel>;
    // A part's position in this list is its dynamic node number, 0 to 11. The order follows the
    // tree, and the lifetime test expects sections released in this order. The three buttons
    // contribute their inner content or icon and label, not the buttons themselves.
    return ui::DynamicParts<
        ui::MemberPath<At..., &S::welcome_card>{}, ui::MemberPath<At..., &S::welcome_note>{},
        ui::MemberPath<At..., &S::create_button, &IconButton<SidebarCreateChannelIcon>::content>{},
        ui::MemberPath<At..., &S::rows>{}, ui::MemberPath<At..., &S::empty_text>{},
        ui::MemberPath<At..., &S::join_button, &Join::icon>{},
        ui::MemberPath<At..., &S::join_button, &Join::label>{}, ui::MemberPath<At..., &S::roster>{},
        ui::MemberPath<At..., &S::voice_bar>{}, ui::MemberPath<At..., &S::join_panel>{},
        ui::MemberPath<At..., &S::microphone_status>{},
        ui::MemberPath<At..., &S::settings_button, &IconButton<SidebarSettingsIcon>::content>{}>{};
  }

 private:
  // What its rows ask of it.
  [[nodiscard]] const std::string& open_channel_id() const override { return channel_id.get(); }
  // 228 − 32 = 196; the floor of 50 only matters if kWidth drops below 82.
  [[nodiscard]] float row_width() const override { return std::max(kWidth - 32, 50.0F); }
  // No check against the open id: picking the open channel again still raises select_channel.
  void open_channel(const std::string& id) override { select_channel.call(id); }

  // The column box's cells top to bottom, in the order of root's children after the edge, which
  // has no cell. kCellCount sizes the full column.
  enum Cell : std::size_t {
    kHeaderCell,
    kTaglineCell,
    kSpacerCell,
    kWelcomeCell,
    kNoteCell,
    kHeadingCell,
    kListCell,
    kEmptyTextCell,
    kJoinCell,
    kRosterCell,
    kVoiceCardCell,
    kSeparatorCell,
    kFooterCell,
    kCellCount,
  };

  // The voice card's rows, top to bottom.
  enum CardRow : std::size_t {
    kTitleRow,
    kStatusRow,
    kBarRow,
    kPanelRow,
    kMicrophoneRow,
    kCardRowCount
  };

  // The column's present cells: the branches are present only with their instance.
  [[nodiscard]] ui::PlacedCells column_cells() const;
  [[nodiscard]] bool present(Cell cell) const;
  // Where `cell` of the full column sits.
  [[nodiscard]] ui::BoxCell placed_cell(Cell cell) const;
  // Used by the welcome card and the note; roster and empty text have their own place_* methods.
  void place_in_column(ui::ItemGeometry& item, Cell cell);
  void place_roster(SidebarVoiceRoster& r);
  void place_empty_text(ChannelListEmptyText& text);
  [[nodiscard]] ui::PlacedCells card_cells() const;
  void place_in_card(ui::ItemGeometry& item, CardRow row);
  void place_voice_bar(VoiceControlBar& bar);
  void place_join_panel(VoiceJoinPanel& panel);
  void place_microphone_status(VoiceMicStatusText& status);
  void init_column();
  void init_rows();
  void init_buttons();
  void init_voice_card();
  void init_footer();

  // Both are borrowed, not owned; they stay null until init.
  ui::Component* host_ = nullptr;
  UiState* ui_ = nullptr;
  // Layout state for the column and its nested rows, kept as properties so placement reads the
  // current result.
  ui::Property<ui::BoxLayout> column_;
  ui::Property<ui::BoxLayout> header_row_;
  ui::Property<ui::BoxLayout> footer_row_;
  ui::Property<ui::BoxLayout> name_lines_;
  ui::Property<ui::BoxLayout> card_rows_;
};

}  // namespace qm::client
