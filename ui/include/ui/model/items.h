#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ui/layout/text_limits.h"
#include "ui/property/callback.h"
#include "ui/property/property.h"
#include "ui/style/brush.h"

// The native item kinds a component's tree is made of. Items are plain data: properties a
// component binds and callbacks it handles; painting and input read them.
namespace qm::ui {

enum class ItemKind : std::uint8_t {
  Empty,
  Rectangle,
  Clip,
  Opacity,
  Text,
  Image,
  TouchArea,
  FocusScope,
  TextInput,
  Flickable,
  BoxShadow,
  Window,
  PopupWindow,
};

enum class TextHorizontalAlignment : std::uint8_t { Left, Centre, Right };
enum class TextVerticalAlignment : std::uint8_t { Top, Centre, Bottom };
enum class MouseCursor : std::uint8_t { Default, Pointer, Text, NotAllowed };
enum class EventResult : std::uint8_t { Reject, Accept };
// A password input shows a mask for each character and never gives its text away.
enum class InputType : std::uint8_t { Text, Password };

struct KeyboardModifiers {
  bool alt = false;
  bool control = false;
  bool shift = false;
  bool meta = false;

  friend bool operator==(const KeyboardModifiers&, const KeyboardModifiers&) = default;
};

struct KeyEvent {
  std::string text;
  KeyboardModifiers modifiers;
};

// Special keys arrive as single characters: these in the private-use area, Return as a
// line feed, Escape as U+001B, Backspace as U+0008, Delete as U+007F and Tab as U+0009.
namespace key {
inline constexpr std::string_view kUp = "\uF700";
inline constexpr std::string_view kDown = "\uF701";
inline constexpr std::string_view kLeft = "\uF702";
inline constexpr std::string_view kRight = "\uF703";
inline constexpr std::string_view kInsert = "\uF727";
inline constexpr std::string_view kHome = "\uF729";
inline constexpr std::string_view kEnd = "\uF72B";
inline constexpr std::string_view kReturn = "\n";
inline constexpr std::string_view kEscape = "\x1b";
inline constexpr std::string_view kBackspace = "\b";
inline constexpr std::string_view kDelete = "\x7f";
inline constexpr std::string_view kTab = "\t";
}  // namespace key

enum class PointerButton : std::uint8_t { Other = 0, Left = 1, Right = 2, Middle = 3 };
enum class PointerEventKind : std::uint8_t { Cancel = 0, Down = 1, Up = 2, Move = 3 };

struct PointerEvent {
  PointerButton button = PointerButton::Other;
  PointerEventKind kind = PointerEventKind::Cancel;
  KeyboardModifiers modifiers;
};

// Wheel turn in logical pixels; positive moves the content down or right.
struct ScrollEvent {
  float delta_x = 0;
  float delta_y = 0;
};

// Position and size relative to the parent item, shared by every kind.
struct ItemGeometry {
  Property<float> x;
  Property<float> y;
  Property<float> width;
  Property<float> height;
};

struct EmptyItem : ItemGeometry {
  static constexpr ItemKind kKind = ItemKind::Empty;
};

struct RectangleItem : ItemGeometry {
  static constexpr ItemKind kKind = ItemKind::Rectangle;
  Property<Brush> background;
  Property<Brush> border_color;
  Property<float> border_width;
  Property<float> border_radius;
};

struct ClipItem : ItemGeometry {
  static constexpr ItemKind kKind = ItemKind::Clip;
  Property<bool> clip{true};
  // Greater than 0 clips to a rounded rectangle.
  Property<float> border_radius;
};

struct OpacityItem : ItemGeometry {
  static constexpr ItemKind kKind = ItemKind::Opacity;
  Property<float> opacity{1.0F};
};

struct TextItem : ItemGeometry {
  static constexpr ItemKind kKind = ItemKind::Text;
  Property<std::string> text;
  Property<std::string> font_family;
  Property<float> font_size{12.0F};
  Property<int> font_weight{400};
  Property<Brush> color{Color::from_rgb(0x000000)};
  Property<float> letter_spacing;
  Property<TextHorizontalAlignment> horizontal_alignment{TextHorizontalAlignment::Left};
  Property<TextVerticalAlignment> vertical_alignment{TextVerticalAlignment::Top};
  Property<TextWrap> wrap{TextWrap::NoWrap};
  Property<TextOverflow> overflow{TextOverflow::Clip};

  // The settings that decide the measured size; tracked reads.
  [[nodiscard]] TextStyle style() const {
    return TextStyle{.font_family = font_family.get(),
                     .font_size = font_size.get(),
                     .font_weight = font_weight.get(),
                     .letter_spacing = letter_spacing.get(),
                     .wrap = wrap.get(),
                     .overflow = overflow.get()};
  }
};

struct ImageItem : ItemGeometry {
  static constexpr ItemKind kKind = ItemKind::Image;
  // SVG document text.
  Property<std::string> source;
  // Transparent: drawn in its own colours; otherwise every painted pixel takes this brush.
  Property<Brush> colorize;
};

// Written by the window's pointer handling: `pressed` while a left press that started
// here lasts, `has_hover` while the pointer is over it (every area under the pointer down to
// a modal one is hovered, so a row stays hovered under a button of its own), `mouse_x`/`mouse_y`
// the pointer in the area's own coordinates, `pressed_x`/`pressed_y` where the press began.
struct TouchAreaItem : ItemGeometry {
  static constexpr ItemKind kKind = ItemKind::TouchArea;
  Property<bool> enabled{true};
  Property<bool> pressed;
  Property<bool> has_hover;
  Property<float> mouse_x;
  Property<float> mouse_y;
  Property<float> pressed_x;
  Property<float> pressed_y;
  Property<MouseCursor> mouse_cursor{MouseCursor::Default};
  // A modal backdrop: it takes the wheel as well as presses, and nothing below it is
  // hovered, so nothing behind an open dialog reacts to the pointer.
  Property<bool> modal;
  // A left press and release on the area.
  Callback<void()> clicked;
  // Every press and release on the area, any button.
  Callback<void(const PointerEvent&)> pointer_event;
  // The pointer moved while the area is pressed.
  Callback<void()> moved;
  // Not taken: the wheel goes on to the items below.
  Callback<EventResult(const ScrollEvent&)> scroll_event;
};

struct FocusScopeItem : ItemGeometry {
  static constexpr ItemKind kKind = ItemKind::FocusScope;
  Property<bool> enabled{true};
  Property<bool> has_focus;
  Callback<EventResult(const KeyEvent&)> key_pressed;
  Callback<EventResult(const KeyEvent&)> key_released;
  Callback<void(bool)> focus_changed;
};

// The user's edits of a text input, for undo and redo; nothing paints it.
struct EditHistory {
  struct State {
    std::string text;
    int cursor = 0;
  };
  std::vector<State> undo;
  std::vector<State> redo;
  // The text after the last recorded step: a text written from outside since then makes the
  // history stale.
  std::string text_after;
};

struct TextInputItem : ItemGeometry {
  static constexpr ItemKind kKind = ItemKind::TextInput;
  Property<std::string> text;
  Property<std::string> font_family;
  Property<float> font_size{12.0F};
  Property<int> font_weight{400};
  Property<Brush> color{Color::from_rgb(0x000000)};
  Property<Brush> selection_background_color;
  Property<Brush> selection_foreground_color;
  Property<TextHorizontalAlignment> horizontal_alignment{TextHorizontalAlignment::Left};
  Property<TextVerticalAlignment> vertical_alignment{TextVerticalAlignment::Top};
  Property<bool> single_line{true};
  Property<bool> enabled{true};
  Property<bool> read_only;
  Property<InputType> input_type{InputType::Text};
  Property<bool> has_focus;
  // Byte offsets into `text`.
  Property<int> cursor_position;
  Property<int> anchor_position;
  // Text an input method is composing: shown at the cursor, not yet part of `text`.
  Property<std::string> preedit_text;
  // How far a single line wider than the input is scrolled to the left, so that the caret
  // stays in view; written by the input handling.
  Property<float> scroll_x;
  Callback<void()> accepted;
  Callback<void()> edited;
  Callback<void(float x, float y)> cursor_position_changed;
  Callback<EventResult(const KeyEvent&)> key_pressed;
  // Shown while the text is empty (also while focused), in `placeholder_color`.
  Property<std::string> placeholder_text;
  Property<Brush> placeholder_color;
  // Empty for a password: its earlier texts are not kept.
  EditHistory history;
  // The fingerprint of the text the caret was last reported for, so a text written from
  // outside is told from the user's own edit; not the text itself, which may be a password.
  std::size_t reported_text = 0;
};

// Clips its children and scrolls them with the wheel by writing `viewport_x`/`viewport_y`
// (0 or negative, down to the viewport size less its own). The children place themselves
// from those offsets; the flickable does not move them.
struct FlickableItem : ItemGeometry {
  static constexpr ItemKind kKind = ItemKind::Flickable;
  Property<float> viewport_x;
  Property<float> viewport_y;
  Property<float> viewport_width;
  Property<float> viewport_height;
  Property<bool> interactive{true};
  // After the wheel moved the viewport.
  Callback<void()> flicked;
};

struct BoxShadowItem : ItemGeometry {
  static constexpr ItemKind kKind = ItemKind::BoxShadow;
  Property<float> offset_x;
  Property<float> offset_y;
  Property<float> blur;
  Property<Brush> color;
  Property<float> border_radius;
};

struct WindowItem : ItemGeometry {
  static constexpr ItemKind kKind = ItemKind::Window;
  Property<std::string> title;
  Property<Brush> background;
  Property<std::string> default_font_family;
  Property<float> default_font_size{12.0F};
};

struct PopupWindowItem : ItemGeometry {
  static constexpr ItemKind kKind = ItemKind::PopupWindow;
  Property<bool> close_on_click{true};
  // After the popup left the window, however it was closed (by its owner, a click outside
  // or the window system); the focus has left it by then.
  Callback<void()> closed;
};

// One item of a component, as `item_at` hands it out.
using ItemPtr = std::variant<EmptyItem*, RectangleItem*, ClipItem*, OpacityItem*, TextItem*,
                             ImageItem*, TouchAreaItem*, FocusScopeItem*, TextInputItem*,
                             FlickableItem*, BoxShadowItem*, WindowItem*, PopupWindowItem*>;

[[nodiscard]] inline ItemKind item_kind(ItemPtr item) {
  return std::visit([](auto* p) { return std::remove_pointer_t<decltype(p)>::kKind; }, item);
}

[[nodiscard]] inline ItemGeometry& item_geometry(ItemPtr item) {
  return std::visit([](auto* p) -> ItemGeometry& { return *p; }, item);
}

}  // namespace qm::ui
