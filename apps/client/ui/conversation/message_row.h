#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "client/ui/widgets/avatar.h"
#include "client/ui/window/list_rows.h"
#include "client/ui/window/ui_state.h"
#include "ui/layout/box_layout.h"
#include "ui/model/component.h"
#include "ui/model/conditional.h"
#include "ui/model/item_tree.h"
#include "ui/model/items.h"
#include "ui/model/repeater.h"

// One message in the conversation: the author's face, a header line (author, the pill on the
// user's own messages, the time) over the wrapped text. Shown only: no clicks, keys or focus;
// the touch area is there for the hover highlight. Every text is laid out as plain text.
namespace qm::client {

// What a message row reads from the list that holds it; the list outlives its rows' use of it.
class MessageRowHost {
 public:
  [[nodiscard]] virtual const UiState& ui() const = 0;
  // The width the rows span, tracked.
  [[nodiscard]] virtual float row_width() const = 0;

 protected:
  MessageRowHost() = default;
  MessageRowHost(const MessageRowHost&) = default;
  MessageRowHost& operator=(const MessageRowHost&) = default;
  ~MessageRowHost() = default;
};

// The "ТЫ" pill after the author on the user's own messages.
class MessageRowHeader final : public ui::ComponentOf<MessageRowHeader> {
 public:
  static constexpr float kWidth = 24;
  static constexpr float kHeight = 15;
  using ComponentOf::ComponentOf;

  ui::RectangleItem root;
  ui::TextItem label;

  static ui::NodeDecl declare_tree() {
    return ui::item<&MessageRowHeader::root>(ui::accessible_item<&MessageRowHeader::label>());
  }
  static ui::A11yList accessible_parts() {
    return ui::accessible(ui::a11y<&MessageRowHeader::label>());
  }

  void init() override;
  ui::SizeLimits size_limits(ui::Orientation orientation) const override;
};

class MessageRow final : public ui::RowComponent<MessageRow, MessageEntry> {
 public:
  static constexpr float kAvatarSide = 38;
  static constexpr float kInset = 12;
  static constexpr float kHeaderHeight = 18;
  // The row around its text: the insets, the header line and the column's spacing.
  static constexpr float kChrome = 59;

  explicit MessageRow(ui::ComponentLinks links);

  ui::RectangleItem root;
  Avatar avatar;
  ui::EmptyItem column;
  ui::TouchAreaItem touch;
  ui::EmptyItem header;
  ui::TextItem text;
  ui::EmptyItem column_filler;
  ui::TextItem author;
  ui::Conditional<MessageRowHeader> badge{[this](MessageRowHeader& pill) { place_badge(pill); }};
  ui::TextItem time;
  ui::EmptyItem header_filler;

  static ui::NodeDecl declare_tree() {
    using R = MessageRow;
    return ui::item<&R::root>(
        Avatar::declare_tree<&R::avatar>(),
        ui::item<&R::column>(
            ui::item<&R::header>(ui::accessible_item<&R::author>(), ui::dynamic<&R::badge>(),
                                 ui::accessible_item<&R::time>(), ui::item<&R::header_filler>()),
            ui::accessible_item<&R::text>(), ui::item<&R::column_filler>()),
        ui::item<&R::touch>());
  }
  static constexpr auto dynamic_parts() { return ui::DynamicParts<&MessageRow::badge>{}; }
  static ui::A11yList accessible_parts() {
    return ui::accessible(ui::a11y<&MessageRow::text>(), ui::a11y<&MessageRow::author>(),
                          ui::a11y<&MessageRow::time>());
  }

  // By the list before `init`.
  void attach(MessageRowHost& list) { list_ = &list; }

  void init() override;
  ui::SizeLimits size_limits(ui::Orientation orientation) const override;

  // The text's height at the column's width: the row is this plus `kChrome`.
  ui::Property<float> text_height;

 private:
  void init_layouts();
  void init_texts();
  void place_badge(MessageRowHeader& pill);
  [[nodiscard]] float list_width() const;
  [[nodiscard]] ui::SizeLimits text_limits_of(const ui::TextItem& item, ui::Orientation orientation,
                                              float width_limit) const;
  [[nodiscard]] std::vector<ui::SizeLimits> header_cells() const;
  [[nodiscard]] ui::SizeLimits column_limits(ui::Orientation orientation, float column_width) const;

  MessageRowHost* list_ = nullptr;
  // The row: avatar and column; the column: header, text and filler; the header: author,
  // the pill while it lives, time and filler.
  enum RowCell : std::size_t { kRowAvatar, kRowColumn };
  enum ColumnCell : std::size_t { kColumnHeader, kColumnText, kColumnFiller };
  enum HeaderCell : std::size_t { kHeaderAuthor, kHeaderPill };
  ui::Property<ui::BoxLayout> row_layout_;
  ui::Property<ui::BoxLayout> column_layout_;
  ui::Property<ui::BoxLayout> header_layout_;
};

}  // namespace qm::client
