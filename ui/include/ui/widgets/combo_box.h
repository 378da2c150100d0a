#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/layout/size_limits.h"
#include "ui/model/component.h"
#include "ui/model/conditional.h"
#include "ui/model/list_model.h"
#include "ui/model/repeater.h"
#include "ui/property/change_tracker.h"
#include "ui/style/palette.h"
#include "ui/widgets/scroll_view.h"

namespace qm::ui {

struct ComboBox;

struct ComboBoxStyle {
  float min_width = 160;
  float min_height = 32;
  float padding = 11;
  float spacing = 8;
  float chevron_width = 12;
  float corner_radius = 3;
  float row_height = 40;
  int visible_rows = 6;
  float popup_padding = 4;
  float popup_offset_y = -4;
  // By visual state: normal, disabled, pressed, hovered.
  ThemeColor background[4]{{Color::from_argb(0x0FFFFFFF), Color::from_argb(0xB3FFFFFF)},
                           {Color::from_argb(0x0AFFFFFF), Color::from_argb(0x4DF9F9F9)},
                           {Color::from_argb(0x0AFFFFFF), Color::from_argb(0x0F000000)},
                           {Color::from_argb(0x14FFFFFF), Color::from_argb(0x80F9F9F9)}};
  ThemeColor text[4]{{Color::from_rgb(0xFFFFFF), Color::from_argb(0xE6000000)},
                     {Color::from_argb(0x5EFFFFFF), Color::from_argb(0x5E000000)},
                     {Color::from_argb(0xC9FFFFFF), Color::from_argb(0x99000000)},
                     {Color::from_rgb(0xFFFFFF), Color::from_argb(0xE6000000)}};
  ThemeColor chevron[4]{{Color::from_argb(0xC9FFFFFF), Color::from_argb(0x99000000)},
                        {Color::from_argb(0x5EFFFFFF), Color::from_argb(0x5E000000)},
                        {Color::from_argb(0x8AFFFFFF), Color::from_argb(0x73000000)},
                        {Color::from_argb(0xC9FFFFFF), Color::from_argb(0x99000000)}};
  // Disabled and pressed frames have a plain border; the others the gradient below.
  ThemeColor plain_border{Color::from_argb(0x14FFFFFF), Color::from_argb(0x73000000)};
  ThemeColor ring_outer{Color::from_rgb(0xFFFFFF), Color::from_argb(0xE6000000)};
  ThemeColor ring_inner{Color::from_argb(0xB3000000), Color::from_rgb(0xFFFFFF)};
  ThemeColor popup_background{Color::from_rgb(0x2C2C2C), Color::from_rgb(0xF0F0F0)};
  ThemeColor popup_border{Color::from_argb(0x33000000), Color::from_argb(0x0F000000)};
  ThemeColor popup_shadow{Color::from_argb(0x42000000), Color::from_argb(0x24000000)};
  ThemeColor row_text{Color::from_rgb(0xFFFFFF), Color::from_argb(0xE6000000)};
  ThemeColor row_text_hovered{Color::from_argb(0xC9FFFFFF), Color::from_argb(0x99000000)};
  ThemeColor row_strong{Color::from_argb(0x0FFFFFFF), Color::from_argb(0x0A000000)};
  ThemeColor row_faint{Color::from_argb(0x0AFFFFFF), Color::from_argb(0x05000000)};
  std::chrono::milliseconds border_transition{200};
  std::chrono::milliseconds chevron_transition{150};
};

inline constexpr ComboBoxStyle kComboBoxStyle{};

// The warning written when `current_value` names no row of the model.
[[nodiscard]] std::string combo_box_warning(std::string_view value);

// The focus ring of an active box: two rectangles as large as the box.
class ComboBoxFocusRing final : public ComponentOf<ComboBoxFocusRing> {
 public:
  using ComponentOf::ComponentOf;
  EmptyItem root;
  RectangleItem outer;
  RectangleItem inner;
  static NodeDecl declare_tree() {
    return item<&ComboBoxFocusRing::root>(item<&ComboBoxFocusRing::outer>(),
                                          item<&ComboBoxFocusRing::inner>());
  }
};

// One row of the popup list.
class ComboBoxPopupItem final : public RowComponent<ComboBoxPopupItem, std::string> {
 public:
  using RowComponent::RowComponent;
  enum class State : std::int32_t { Normal = 0, Pressed = 1, Hovered = 2, Current = 3 };

  EmptyItem root;
  RectangleItem background;
  TextItem text;
  RectangleItem indicator;
  TouchAreaItem touch;

  static NodeDecl declare_tree() {
    return accessible_item<&ComboBoxPopupItem::root>(
        item<&ComboBoxPopupItem::background>(item<&ComboBoxPopupItem::text>(),
                                             item<&ComboBoxPopupItem::indicator>()),
        item<&ComboBoxPopupItem::touch>());
  }
  void init() override;
  [[nodiscard]] State state() const;
  ItemRole item_role(std::uint32_t index) const override {
    return index == 0 ? ItemRole::ListItem : ItemRole::None;
  }
  std::optional<std::string> item_a11y_text(std::uint32_t index, A11yTextKind kind) const override;
};

// The list of choices shown over an open box. Holds its box weakly: once the box's host is
// gone the popup answers as an empty list and takes no keys.
class ComboBoxPopup final : public ComponentOf<ComboBoxPopup> {
 public:
  ComboBoxPopup(ComponentLinks links, ComponentWeak host, ComboBox& box);

  PopupWindowItem root;
  FocusScopeItem focus;
  BoxShadowItem shadow;
  RectangleItem frame;
  RectangleItem border;
  ScrollView list;
  Repeater<ComboBoxPopupItem> rows;

  static NodeDecl declare_tree() {
    return item<&ComboBoxPopup::root>(
        item<&ComboBoxPopup::focus>(), item<&ComboBoxPopup::shadow>(),
        item<&ComboBoxPopup::frame>(
            item<&ComboBoxPopup::border>(),
            ScrollView::declare_tree<&ComboBoxPopup::list>(dynamic<&ComboBoxPopup::rows>())));
  }
  static constexpr auto dynamic_parts() { return DynamicParts<&ComboBoxPopup::rows>{}; }
  void init() override;

  // The box, while its host lives.
  [[nodiscard]] ComboBox* box() const;

 private:
  ComponentWeak host_;
  ComboBox& box_;
};

// The drop-down choice, embedded in its host's tree. After every event step `current_index`
// is the first row equal to `current_value`, or -1 when no row is. Only a selection by the
// user (keys, wheel, a row's click) writes `current_value`; until something sets it, it is
// bound to the row at `current_index`.
struct ComboBox {
  enum class VisualState : std::int32_t { Normal = 0, Disabled = 1, Pressed = 2, Hovered = 3 };
  static constexpr ItemRole kA11yRole = ItemRole::ComboBox;
  static constexpr ActionSet kA11yActions = kComboBoxActions;
  static constexpr auto a11y_node() { return &ComboBox::root; }

  ComboBox();
  ComboBox(const ComboBox&) = delete;
  ComboBox& operator=(const ComboBox&) = delete;
  ~ComboBox();

  Property<std::shared_ptr<ListModel<std::string>>> model;
  Property<int> current_index{0};
  Property<std::string> current_value;  // bound to the row at `current_index` until set
  Property<bool> enabled{true};
  // Raised with `current_value` each time a selection operation runs while enabled.
  Callback<void(const std::string&)> selected;
  // The diagnostic output; standard error without a handler.
  Callback<void(const std::string&)> warning;

  EmptyItem root;
  EmptyItem holder;
  FocusScopeItem focus;
  TouchAreaItem touch;
  RectangleItem frame;
  TextItem text;
  ImageItem chevron;
  Conditional<ComboBoxFocusRing> focus_ring{[this](ComboBoxFocusRing& ring) { bind_ring(ring); }};

  // Bindings, trackers and handlers; `host` holds the box, `style` outlives it.
  void init(Component& host, const ComboBoxStyle& style = kComboBoxStyle);

  void select_index(int index);
  void select_previous() { select_index(std::max(current_index.get_untracked() - 1, 0)); }
  void select_next();
  void show_popup();
  void close_popup();
  // Closes the popup after a choice made in it (Return, Escape, a row's click): the
  // keyboard focus goes back to the box.
  void dismiss_popup();
  // Told by the popup however it closed, a click outside included.
  void popup_closed(const ComboBoxPopup& popup);
  [[nodiscard]] bool popup_open() const { return popup_id_ != 0; }
  [[nodiscard]] std::shared_ptr<ComboBoxPopup> popup() const { return popup_.lock(); }

  [[nodiscard]] bool has_focus() const { return focus.has_focus.get(); }
  [[nodiscard]] bool active() const;
  [[nodiscard]] VisualState visual_state() const;
  [[nodiscard]] int row_count() const;
  [[nodiscard]] std::string row_text(int row) const;
  [[nodiscard]] SizeLimits size_limits(Orientation orientation) const;
  [[nodiscard]] std::optional<std::string> a11y_text(A11yTextKind kind) const;
  // Expand opens the popup; every other action does nothing.
  void perform_action(const ItemAction& action);
  [[nodiscard]] const ComboBoxStyle& style() const { return *style_; }
  [[nodiscard]] Component& host() const { return *host_; }

  Property<bool> popup_focused;

  template <auto... At>
  static NodeDecl declare_tree() {
    return accessible_item<At..., &ComboBox::root>(
        item<At..., &ComboBox::holder>(
            item<At..., &ComboBox::focus>(item<At..., &ComboBox::touch>())),
        item<At..., &ComboBox::frame>(item<At..., &ComboBox::text>(),
                                      item<At..., &ComboBox::chevron>()),
        dynamic<At..., &ComboBox::focus_ring>());
  }
  template <auto... At>
  static constexpr auto dynamic_parts() {
    return DynamicParts<MemberPath<At..., &ComboBox::focus_ring>{}>{};
  }

 private:
  void bind_ring(ComboBoxFocusRing& ring);
  // The first row with that text, -1 when none has it.
  [[nodiscard]] int row_named(const std::string& value) const;
  void index_from_value();
  void model_changed();
  [[nodiscard]] EventResult key_pressed(const KeyEvent& event);
  [[nodiscard]] EventResult scrolled(const ScrollEvent& event);

  Component* host_ = nullptr;
  const ComboBoxStyle* style_ = &kComboBoxStyle;
  std::uint64_t popup_id_ = 0;
  std::weak_ptr<ComboBoxPopup> popup_;
  std::unique_ptr<ChangeTracker<std::string>> value_tracker_;
  // The model object and its rows' texts: a reordered list counts as a change.
  using ModelRows = std::pair<std::shared_ptr<ListModel<std::string>>, std::vector<std::string>>;
  std::unique_ptr<ChangeTracker<ModelRows>> model_tracker_;
  std::unique_ptr<ChangeTracker<bool>> focus_tracker_;
};

}  // namespace qm::ui
