#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/ui/voice/voice_roster_row.h"
#include "client/ui/window/list_rows.h"
#include "client/ui/window/ui_state.h"
#include "ui/layout/box_layout.h"
#include "ui/model/component.h"
#include "ui/model/conditional.h"
#include "ui/model/families.h"
#include "ui/model/item_tree.h"
#include "ui/model/items.h"
#include "ui/model/repeater.h"
#include "ui/property/callback.h"
#include "ui/property/property.h"
#include "ui/widgets/scroll_view.h"

// Who is in the current channel's voice room: a count, then a note that nobody is there or
// the participants' rows. The sidebar and the members column each embed one; both read the
// window's roster model and hand the rows' volume requests on unchanged.
namespace qm::client {

class VoiceRoster;

class VoiceRosterEmptyText final : public ui::TextComponent<VoiceRosterEmptyText> {
 public:
  static constexpr float kHeight = 34;
  using TextComponent::TextComponent;
  void init() override;
  ui::SizeLimits size_limits(ui::Orientation orientation) const override;
};

// The participants' rows in a scroll view; only the rows in and near view are built.
class VoiceRosterList final : public ui::ComponentOf<VoiceRosterList>, public VoiceRosterRowHost {
 public:
  static constexpr float kMinimumLength = 50;
  using ComponentOf::ComponentOf;

  ui::ScrollView scroll;
  ui::Repeater<VoiceRosterRow> rows{scroll.content};

  static ui::NodeDecl declare_tree() {
    return ui::ScrollView::declare_tree<&VoiceRosterList::scroll>(
        ui::dynamic<&VoiceRosterList::rows>());
  }
  static constexpr auto dynamic_parts() { return ui::DynamicParts<&VoiceRosterList::rows>{}; }
  static ui::A11yList accessible_parts() {
    return ui::accessible(ui::vertical_list<&VoiceRosterList::scroll, &ui::ScrollView::root>());
  }

  // Before `init`, by the roster that shows the list; the roster outlives it.
  void attach(VoiceRoster& roster) { roster_ = &roster; }
  [[nodiscard]] VoiceRoster* roster() const { return roster_; }

  // The width the rows show in: the bar, while it shows, lies over their right edge.
  [[nodiscard]] float visible_width() const {
    return scroll.root.width.get() -
           (scroll.vertical_bar_visible() ? ui::kScrollViewStyle.bar_thickness : 0);
  }

  void init() override;
  ui::SizeLimits size_limits(ui::Orientation orientation) const override;

 private:
  // What its rows ask of it, from the roster that shows it.
  [[nodiscard]] UiState& ui() const override;
  [[nodiscard]] float row_width() const override { return scroll.root.width.get(); }
  void open_user_volume(const VoiceRosterEntry& entry) override;

  VoiceRoster* roster_ = nullptr;
};

// Embedded in its host's tree. The host calls `init` once, then binds `entries`, `width` and
// `open_user_volume`, places `root` and reports `size_limits` for it. Nodes: the root, the
// header (accessible text), the empty note's conditional, the list's conditional.
class VoiceRoster {
 public:
  static constexpr float kHeaderHeight = 22;
  static constexpr float kSpacing = 5;
  static constexpr float kTallest = 188;
  enum class Branch : std::uint8_t { EmptyText = 0, List = 1 };

  VoiceRoster() = default;
  VoiceRoster(const VoiceRoster&) = delete;
  VoiceRoster& operator=(const VoiceRoster&) = delete;

  ui::Property<RowModel<VoiceRosterEntry>> entries;
  ui::Property<float> width;
  // A row asks for a participant's volume popup: id, nickname, volume.
  ui::Callback<void(const std::string&, const std::string&, int)> open_user_volume;

  ui::EmptyItem root;
  ui::TextItem header;
  ui::Conditional<VoiceRosterEmptyText> empty_text{
      [this](VoiceRosterEmptyText& text) { place_empty_text(text); }};
  ui::Conditional<VoiceRosterList> list{[this](VoiceRosterList& l) { place_list(l); }};

  // `host` holds the roster; `ui` outlives it.
  void init(const ui::Component& host, UiState& ui);

  [[nodiscard]] UiState& ui() const { return *ui_; }
  // Participants; no model counts as none. Tracked.
  [[nodiscard]] std::size_t count() const;
  // min(188, 34 + 42 × max(1, n)): one row's room even for nobody, four rows at most.
  [[nodiscard]] float height() const;

  // Vertically the roster is exactly `height()`; across, its column's combined cells.
  [[nodiscard]] ui::SizeLimits size_limits(ui::Orientation orientation) const;
  // The column of header and branch without the host's fixed height.
  [[nodiscard]] ui::SizeLimits measure(ui::Orientation orientation) const;
  // Whether `branch` is built (0 or 1); tracked, so a binding follows it being built or dropped.
  [[nodiscard]] std::size_t branch_count(Branch branch) const;

  template <auto... At>
  static ui::NodeDecl declare_tree() {
    return ui::item<At..., &VoiceRoster::root>(ui::accessible_item<At..., &VoiceRoster::header>(),
                                               ui::dynamic<At..., &VoiceRoster::empty_text>(),
                                               ui::dynamic<At..., &VoiceRoster::list>());
  }
  // The header: text, labelled by what it says.
  template <auto... At>
  static constexpr auto accessible_parts() {
    return ui::accessible(ui::a11y<At..., &VoiceRoster::header>());
  }
  template <auto... At>
  static constexpr auto dynamic_parts() {
    return ui::DynamicParts<ui::MemberPath<At..., &VoiceRoster::empty_text>{},
                            ui::MemberPath<At..., &VoiceRoster::list>{}>{};
  }

 private:
  enum ColumnCell : std::size_t { kHeaderCell, kBranchCell };
  // Header, then the branch that is built.
  [[nodiscard]] std::vector<ui::SizeLimits> column_cells(ui::Orientation orientation) const;
  // The built branch's place in the column.
  [[nodiscard]] float branch_y() const;
  [[nodiscard]] float branch_length() const;
  void place_empty_text(VoiceRosterEmptyText& text);
  void place_list(VoiceRosterList& l);

  const ui::Component* host_ = nullptr;
  UiState* ui_ = nullptr;
  ui::Property<ui::BoxLayout> column_;
};

// A roster that is a component of its own, built by its host's conditional: the roster's
// four nodes, answered by the roster.
template <class Derived>
class VoiceRosterPart : public ui::ComponentOf<Derived> {
 public:
  using ui::ComponentOf<Derived>::ComponentOf;

  VoiceRoster roster;

  static ui::NodeDecl declare_tree() {
    return VoiceRoster::declare_tree<&VoiceRosterPart::roster>();
  }
  static constexpr auto dynamic_parts() {
    return VoiceRoster::dynamic_parts<&VoiceRosterPart::roster>();
  }
  static ui::A11yList accessible_parts() {
    return ui::accessible(ui::a11y<&VoiceRosterPart::roster>());
  }

  ui::SizeLimits size_limits(ui::Orientation orientation) const override {
    return roster.size_limits(orientation);
  }

  // Shows the roster in a side column of its host: over `source`, handing its rows' volume
  // requests to `open`, `width` wide at `x` and its top at `y()`. `ui`, `source` and `open`
  // outlive the part (its host holds them).
  template <class Top>
  void show_in_column(UiState& ui, const ui::Property<RowModel<VoiceRosterEntry>>& source,
                      ui::Callback<void(const std::string&, const std::string&, int)>& open,
                      float x, float width, Top y) {
    roster.init(*this, ui);
    roster.open_user_volume.set_handler([&open](const std::string& id, const std::string& nickname,
                                                int volume) { open.call(id, nickname, volume); });
    roster.entries.set_binding([&source] { return source.get(); });
    roster.width.set(width);
    roster.root.x.set(x);
    roster.root.y.set_binding(std::move(y));
  }
};

}  // namespace qm::client
