/*
 * Lays out the settings page as one scrolling column. Each row is placed by a vertical box solved
 * from `row_heights`, and rows holding two or three pieces solve their own horizontal boxes
 * against the column width. `init` requires `states_` and binds texts, fields, buttons and pickers
 * to its state groups. Clicks call that state's callbacks, passing edited values read untracked.
 * The column is never narrower than the widest minimum any row needs, plus padding. Row heights
 * mix fixed sizes with the heights of texts wrapped to the column.
 */
#include "client/ui/settings/settings_page.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <span>
#include <string>
#include <utility>

#include "client/ui/widgets/theme.h"
#include "ui/fatal.h"
#include "ui/layout/box_layout.h"
#include "ui/layout/text_limits.h"

namespace qm::client {
namespace {

using P = SettingsPage;

// Height of every button and of each row that holds buttons, and the fixed height of the combo
// boxes.
constexpr float kButtonHeight = 34;
constexpr float kButtonMinWidth = 64;
constexpr float kToggleWidth = 65;
constexpr float kMotionRowHeight = 45;
// Fixed height of the last row, the about panel.
constexpr float kAboutPanelHeight = 110;

// Shown in the backup status whenever the dialog status is empty.
constexpr char kBackupHint[] = "Профиль привязан к ключу, а не к версии приложения.";
// Replaces the microphone test status while voice is connected or connecting, the same condition
// that dims the test button.
constexpr char kLeaveVoiceFirst[] = "Для проверки микрофона сначала выйдите из голосовой комнаты.";

// A field or divider: exactly `height`, no preferred size, stretching.
ui::SizeLimits stretched_fixed(float height) {
  return ui::SizeLimits{.max = height, .min = height, .preferred = 0, .stretch = 1};
}

// Text whose row is at least `height` and otherwise as tall as the wrapped text.
ui::SizeLimits at_least(float height, const ui::SizeLimits& text) {
  // `max` is left at its default. For example, height 30 with text min 18 and preferred 54 gives
  // min 30 and preferred 54.
  return ui::SizeLimits{.min = std::max(height, text.min),
                        .preferred = std::max(height, text.preferred),
                        .stretch = 0};
}

// A button in a row: its content's width, never under 64; `stretch` shares the row's surplus.
ui::SizeLimits button_cell(const ButtonCore& button, float stretch) {
  // For example, content limits of min 40 and preferred 90 become min 64 and preferred 90.
  const ui::SizeLimits row = button.row_width_limits.get();
  return ui::SizeLimits{.min = std::max(kButtonMinWidth, row.min),
                        .preferred = std::max(kButtonMinWidth, row.preferred),
                        .stretch = stretch};
}

std::string volume_text(float volume) {
  // Non-finite volumes show as 0, and others round to the nearest whole number, so 99.6 gives
  // "100%" and NaN gives "0%".
  const float shown = std::isfinite(volume) ? std::round(volume) : 0.0F;
  return std::to_string(static_cast<long long>(shown)) + "%";
}

// The cells of a row of two, and of the motion row.
enum PairCell : std::size_t { kLeadingCell, kTrailingCell };
// Index order matches the three cells built in `motion_row_layout`: texts, spacer, toggle.
enum MotionCell : std::size_t { kMotionTextsCell, kMotionSpacerCell, kMotionToggleCell };

// Binds `item` into cell `cell` of a row's horizontal box.
void place_in_row(ui::ItemGeometry& item, const ui::Property<ui::BoxLayout>& layout,
                  std::size_t cell) {
  // Captures `layout` by reference, so the layout property must live as long as the item's
  // bindings. The caller sets y and height.
  item.x.set_binding([&layout, cell] { return layout.get().cell(cell).position; });
  item.width.set_binding([&layout, cell] { return layout.get().cell(cell).size; });
}

}  // namespace

ui::NodeDecl SettingsPage::declare_tree() {
  using ui::accessible_item;
  using ui::item;
  // Every control sits inside the scroll view's content. The row items take the pieces they lay
  // out horizontally as children.
  return ui::ScrollView::declare_tree<&P::scroll>(
      UpdateButton::declare_tree<&P::update_button>(), accessible_item<&P::version_caption>(),
      SectionLabel::declare_tree<&P::name_heading>(),
      OneLineField::declare_tree<&P::nickname_field>(),
      item<&P::nickname_row>(accessible_item<&P::account_id>(),
                             SaveNicknameButton::declare_tree<&P::save_nickname_button>()),
      item<&P::name_divider>(), SectionLabel::declare_tree<&P::connection_heading>(),
      OneLineField::declare_tree<&P::server_field>(),
      item<&P::connect_row>(accessible_item<&P::connection_status>(),
                            ConnectButton::declare_tree<&P::connect_button>()),
      item<&P::connection_divider>(),
      item<&P::motion_row>(item<&P::motion_texts>(accessible_item<&P::motion_title>(),
                                                  accessible_item<&P::motion_subtitle>()),
                           item<&P::motion_spacer>(),
                           MotionButton::declare_tree<&P::motion_button>()),
      item<&P::motion_divider>(), SectionLabel::declare_tree<&P::audio_heading>(),
      accessible_item<&P::microphone_caption>(), ui::ComboBox::declare_tree<&P::microphone_box>(),
      item<&P::volume_row>(accessible_item<&P::volume_caption>(),
                           accessible_item<&P::volume_value>()),
      ui::Slider::declare_tree<&P::volume_slider>(),
      item<&P::volume_hint_row>(accessible_item<&P::volume_hint>(),
                                VolumeResetButton::declare_tree<&P::volume_reset_button>()),
      accessible_item<&P::output_caption>(), ui::ComboBox::declare_tree<&P::output_box>(),
      item<&P::device_row>(RefreshButton::declare_tree<&P::refresh_button>(),
                           ApplyButton::declare_tree<&P::apply_button>()),
      accessible_item<&P::noise_note>(), TestButton::declare_tree<&P::test_button>(),
      accessible_item<&P::test_status>(), accessible_item<&P::recording_note>(),
      SectionLabel::declare_tree<&P::backup_heading>(), accessible_item<&P::password_caption>(),
      OneLineField::declare_tree<&P::password_field>(),
      item<&P::backup_row>(SaveKeyButton::declare_tree<&P::save_key_button>(),
                           RestoreButton::declare_tree<&P::restore_button>()),
      accessible_item<&P::backup_status>(), item<&P::about_divider>(),
      SectionLabel::declare_tree<&P::about_heading>(), accessible_item<&P::about_line>(),
      ui::AboutToolkitPanel::declare_tree<&P::about_panel>());
}

void SettingsPage::init() {
  // Every later step dereferences `states_`, so a page built without it stops here.
  if (states_ == nullptr) {
    ui::fatal("a settings page without its window state");
  }
  // The scroll view comes first; `init_column` binds to its content viewport and root height.
  scroll.init(*this);
  init_texts();
  init_fields();
  init_buttons();
  init_devices();
  init_column();
  init_rows();
}

void SettingsPage::init_texts() {
  // Sets only size and colour; `note` adds word wrap and the secondary colour on top.
  const auto style = [](ui::TextItem& text, float size, ui::Color colour) {
    text.font_size.set(size);
    text.color.set(colour);
  };
  const auto note = [&style](ui::TextItem& text, float size, const char* words) {
    style(text, size, theme::kSecondaryText);
    text.wrap.set(ui::TextWrap::WordWrap);
    // A null `words` leaves the text unset for a binding made right after, as for the test and
    // backup status lines.
    if (words != nullptr) {
      text.text.set(words);
    }
  };

  style(version_caption, theme::text_size::kCaption, theme::kSecondaryText);
  // Rebuilt whenever the app version changes.
  version_caption.text.set_binding([this] {
    return "Quillmoor " + states_->settings.app_version.get() +
           " · аккаунт сохраняется при обновлении";
  });
  name_heading.text.text.set("КАК ТЕБЯ НАЗЫВАТЬ");
  connection_heading.text.text.set("ПОДКЛЮЧЕНИЕ");
  audio_heading.text.text.set("МИКРОФОН И НАУШНИКИ");
  backup_heading.text.text.set("ПРОФИЛЬ И ОБНОВЛЕНИЯ");
  about_heading.text.text.set("О ПРИЛОЖЕНИИ");

  style(account_id, theme::text_size::kCaption, theme::kSecondaryText);
  account_id.vertical_alignment.set(ui::TextVerticalAlignment::Centre);
  account_id.text.set_binding([this] { return states_->account.account_id_short.get(); });
  connection_status.font_size.set(theme::text_size::kCaption);
  connection_status.vertical_alignment.set(ui::TextVerticalAlignment::Centre);
  connection_status.overflow.set(ui::TextOverflow::Elide);
  connection_status.text.set_binding(
      [this] { return states_->connection.connection_status.get(); });
  // The status turns to the online colour while connected and is grey otherwise.
  connection_status.color.set_binding([this] {
    const bool online = states_->connection.online.get();
    return ui::Brush(online ? theme::kOnline : theme::kSecondaryText);
  });

  style(motion_title, theme::text_size::kDetail, theme::kPrimaryText);
  motion_title.text.set("Уменьшить движение");
  style(motion_subtitle, theme::text_size::kCaption, theme::kSecondaryText);
  motion_subtitle.text.set("Мгновенные переходы без анимации");

  style(microphone_caption, theme::text_size::kSmall, theme::kSecondaryText);
  microphone_caption.text.set("Микрофон");
  style(output_caption, theme::text_size::kSmall, theme::kSecondaryText);
  output_caption.text.set("Наушники или динамики");
  style(volume_caption, theme::text_size::kSmall, theme::kSecondaryText);
  volume_caption.text.set("Громкость микрофона");
  style(volume_value, theme::text_size::kDetail, theme::kAccent);
  volume_value.horizontal_alignment.set(ui::TextHorizontalAlignment::Right);
  // Shows the same value the volume slider edits, formatted by `volume_text`.
  volume_value.text.set_binding(
      [this] { return volume_text(states_->settings.microphone_volume.get()); });
  note(volume_hint, theme::text_size::kSmall,
       "100% — исходный уровень. Если голос тихий, увеличьте усиление.");

  note(noise_note, theme::text_size::kCaption,
       "Шумоподавление RNNoise включено в звонке. Для защиты от эха используйте наушники.");
  note(test_status, theme::text_size::kSmall, nullptr);
  test_status.text.set_binding([this] {
    // Connecting counts as in voice, so the warning appears before the connection completes.
    const bool in_voice =
        states_->voice.voice_connected.get() || states_->voice.voice_connecting.get();
    return in_voice ? std::string(kLeaveVoiceFirst)
                    : states_->settings.microphone_test_status.get();
  });
  note(recording_note, theme::text_size::kCaption,
       "Запись хранится только в памяти и удаляется после прослушивания. На сервер не "
       "отправляется.");

  style(password_caption, theme::text_size::kSmall, theme::kSecondaryText);
  password_caption.text.set("Пароль резервной копии (от 12 символов)");
  note(backup_status, theme::text_size::kCaption, nullptr);
  // Whatever the core posted, a success included, stands out; only the default is grey.
  const auto status = [this] { return states_->dialogs.dialog_status.get(); };
  // An empty status falls back to the fixed hint, so the line is never blank.
  backup_status.text.set_binding([status] {
    std::string text = status();
    return text.empty() ? std::string(kBackupHint) : text;
  });
  // Colour uses the same emptiness test as the text, so only the fallback hint is grey.
  backup_status.color.set_binding(
      [status] { return ui::Brush(status().empty() ? theme::kSecondaryText : theme::kAlert); });

  style(about_line, theme::text_size::kDetail, theme::kPrimaryText);
  about_line.text.set_binding(
      [this] { return "Quillmoor " + states_->settings.app_version.get() + " beta"; });

  // The dividers only get a colour here; their one-pixel height comes from `row_heights`.
  for (ui::RectangleItem* divider :
       {&name_divider, &connection_divider, &motion_divider, &about_divider}) {
    divider->background.set(theme::kRule);
  }
}

void SettingsPage::init_fields() {
  // The column's row loop places each frame and gives it the column's width.
  const auto set_up = [this](OneLineField& field, std::string placeholder,
                             ui::Property<std::string>& linked, ui::InputType type) {
    // Each field gets the page's fixed field height. Its width and place are bound later by the
    // column loop.
    field.init(*this, &states_->ui, std::move(placeholder), kSettingsFieldHeight);
    ui::TextInputItem& input = field.field.input;
    input.input_type.set(type);
    input.enabled.set(true);
    // Typing and state changes flow both ways. The buttons read these same state values when
    // clicked.
    link_two_way(linked, input.text);
    // Return in a field presses nothing: only the section's buttons act.
    input.accepted.set_handler([] {});
  };
  set_up(nickname_field, "Твой ник", states_->settings.nickname_edit, ui::InputType::Text);
  set_up(server_field, "Адрес сервера", states_->settings.server_edit, ui::InputType::Text);
  // The password field masks its input; its text feeds the backup buttons' disabled rule.
  set_up(password_field, "Пароль для экспорта или восстановления", states_->account.backup_password,
         ui::InputType::Password);
}

void SettingsPage::init_buttons() {
  UiState& ui = states_->ui;
  // The returned lambda keeps a reference to the property, so each call reads its current value.
  const auto flag = [](ui::Property<bool>& property) {
    return [&property] { return property.get(); };
  };
  const auto text_empty = [](ui::Property<std::string>& property) {
    return [&property] { return property.get().empty(); };
  };
  const auto busy = flag(states_->connection.busy);
  const auto test_running = flag(states_->settings.microphone_test_running);

  // `disabled` is the button's own rule; the page itself is the open dialog, so the window's
  // modal state does not apply to it.
  const auto set_up = [this, &ui](auto& button, const ButtonStyle& style,
                                  std::function<bool()> disabled, std::function<void()> action) {
    // Every button starts from the same minimum size, 64 by 34, and takes its face from `style`.
    button.init(*this, ui, {kButtonMinWidth, kButtonHeight}, style);
    // An empty rule leaves `dimmed` unbound, so such buttons are never dimmed by this code.
    if (disabled) {
      button.dimmed.set_binding(std::move(disabled));
    }
    // `enabled` is always the inverse of `dimmed`, so a dimmed button also stops taking clicks.
    button.enabled.set_binding([&button] { return !button.dimmed.get(); });
    button.clicked.set_handler(std::move(action));
  };

  set_up(update_button, kSecondaryButtonStyle, flag(states_->settings.update_busy),
         [this] { states_->settings.check_for_updates.call(); });
  set_up(
      save_nickname_button, kFilledButtonStyle,
      [busy, empty = text_empty(states_->settings.nickname_edit)] { return empty() || busy(); },
      [this] {
        // Passes the edit text read untracked at click time.
        states_->account.change_nickname.call(states_->settings.nickname_edit.get_untracked());
      });
  set_up(
      connect_button, kFilledButtonStyle,
      [busy, empty = text_empty(states_->settings.server_edit)] { return empty() || busy(); },
      [this] {
        states_->connection.change_server.call(states_->settings.server_edit.get_untracked());
      });
  set_up(motion_button, kGhostButtonStyle, {}, [this] {
    // Flips the current value, stores it, then reports the new value through
    // `reduce_motion_changed`.
    const bool reduce = !states_->settings.reduce_motion.get_untracked();
    states_->settings.reduce_motion.set(reduce);
    states_->settings.reduce_motion_changed.call(reduce);
  });
  // The toggle shows as active while reduced motion is on.
  motion_button.active.set_binding(flag(states_->settings.reduce_motion));
  // Reset is unavailable while a microphone test runs; 100 is the level the hint calls the
  // original.
  set_up(volume_reset_button, kGhostButtonStyle, test_running,
         [this] { states_->settings.microphone_volume.set(100); });
  set_up(refresh_button, kGhostButtonStyle, {},
         [this] { states_->settings.refresh_devices.call(); });
  set_up(apply_button, kSecondaryButtonStyle, {}, [this] {
    states_->settings.apply_audio_devices.call(states_->settings.input_device.get_untracked(),
                                               states_->settings.output_device.get_untracked());
  });
  set_up(
      test_button, kSecondaryButtonStyle,
      [this, test_running] {
        const bool in_voice =
            (states_->voice.voice_connected.get() || states_->voice.voice_connecting.get());
        return !test_running() && in_voice;
      },
      [this] {
        // The same button starts a test or, if one is running, cancels it.
        if (states_->settings.microphone_test_running.get_untracked()) {
          states_->settings.cancel_microphone_test.call();
        } else {
          states_->settings.start_microphone_test.call();
        }
      });
  // Export and restore share one rule: unavailable while busy or while the backup password is
  // empty.
  const auto backup_disabled = [busy, empty = text_empty(states_->account.backup_password)] {
    return busy() || empty();
  };
  set_up(save_key_button, kGhostButtonStyle, backup_disabled,
         [this] { states_->account.export_account_backup.call(); });
  set_up(restore_button, kGhostButtonStyle, backup_disabled,
         [this] { states_->account.restore_account_backup.call(); });

  // The four texts below feed the labels of the four buttons whose wording changes with state.
  update_text.set_binding([this] {
    const bool checking = states_->settings.update_busy.get();
    return std::string(checking ? "Проверка и загрузка…" : "Проверить обновления");
  });
  connect_text.set_binding([online = flag(states_->connection.online)] {
    return std::string(online() ? "Переподключить" : "Подключиться");
  });
  motion_text.set_binding([reduce = flag(states_->settings.reduce_motion)] {
    return std::string(reduce() ? "Вкл." : "Выкл.");
  });
  test_text.set_binding([test_running] {
    return std::string(test_running() ? "Остановить тест" : "Проверить микрофон · 5 секунд");
  });
  // The four labels with two texts exist while their text is not empty, and show and tell it.
  const auto follow = [](auto& button, const ui::Property<std::string>& text) {
    // The label exists only while the text is non-empty. `set_up_content` hands it the text before
    // its own `init`, which fails without it.
    button.content.condition.set_binding([&text] { return !text.get().empty(); });
    button.set_up_content = [&text](auto& label) { label.follow(text); };
    // Screen readers get the same text the label shows.
    button.accessible_label.set_binding([&text] { return text.get(); });
  };
  follow(update_button, update_text);
  follow(connect_button, connect_text);
  follow(motion_button, motion_text);
  follow(test_button, test_text);
  // Buttons with fixed wording take their accessible names from their label types' constant texts.
  save_nickname_button.accessible_label.set(std::string(SettingsSaveNicknameLabel::kText));
  volume_reset_button.accessible_label.set(std::string(SettingsMicVolumeLabel::kText));
  refresh_button.accessible_label.set(std::string(SettingsRefreshDevicesLabel::kText));
  apply_button.accessible_label.set(std::string(SettingsApplyAudioLabel::kText));
  save_key_button.accessible_label.set(std::string(SettingsSaveKeyLabel::kText));
  restore_button.accessible_label.set(std::string(SettingsRestoreLabel::kText));
}

void SettingsPage::init_devices() {
  // The device pickers and the volume slider are locked while a microphone test runs.
  const auto idle = [this] { return !states_->settings.microphone_test_running.get(); };
  // Pairs each combo box with its device list and selection in the settings state, so both pickers
  // are set up by one loop.
  struct Picker {
    ui::ComboBox& box;
    ui::Property<RowModel<std::string>>& model;
    ui::Property<std::string>& value;
  };
  for (const Picker& picker :
       {Picker{microphone_box, states_->settings.input_devices, states_->settings.input_device},
        Picker{output_box, states_->settings.output_devices, states_->settings.output_device}}) {
    picker.box.init(*this);
    // The device list flows one way into the box; the selection is linked both ways.
    picker.box.model.set_binding([&model = picker.model] { return model.get(); });
    link_two_way(picker.value, picker.box.current_value);
    picker.box.enabled.set_binding(idle);
  }
  volume_slider.init(*this);
  volume_slider.minimum.set(0);
  // The slider value is the percentage shown by `volume_value`, so it runs from 0% to 1000%.
  volume_slider.maximum.set(1000);
  link_two_way(states_->settings.microphone_volume, volume_slider.value);
  volume_slider.enabled.set_binding(idle);

  // The about panel is filled from the toolkit credits held in the page's state.
  about_panel.init(*this, states_->toolkit_credits, ui::kAboutPanelRowStyle);
}

ui::SizeLimits SettingsPage::text_height(const ui::TextItem& text, float width) const {
  const ui::TextMeasurer* measurer = context().measurer;
  // Without a measurer the row gets default limits with no stretch, and its height then comes only
  // from other limits.
  if (measurer == nullptr) {
    return ui::SizeLimits{.stretch = 0};
  }
  // Vertical limits of the text wrapped at `width`.
  return ui::text_limits(*measurer, text.style(), text.text.get(), ui::Orientation::Vertical, width,
                         width);
}

ui::SizeLimits SettingsPage::text_width(const ui::TextItem& text) const {
  const ui::TextMeasurer* measurer = context().measurer;
  if (measurer == nullptr) {
    // Same fallback as `text_height` when nothing can measure text.
    return ui::SizeLimits{.stretch = 0};
  }
  // Horizontal limits of the text with no width limit.
  return ui::text_limits(*measurer, text.style(), text.text.get(), ui::Orientation::Horizontal,
                         ui::kNoWidthLimit, 0);
}

// One entry per row, in the same order as the `rows` array in `init_column`: entry i sizes row i.
// Adding or moving a row means changing both lists together.
std::vector<ui::SizeLimits> SettingsPage::row_heights() const {
  // Wrapped notes that span the full column are measured at the column width.
  const float w = column_width.get();
  // The volume hint wraps within its own cell, because it shares the row with the reset button.
  const float hint_width = hint_row_layout.get().cell(kLeadingCell).size;
  const ui::SizeLimits field = stretched_fixed(kSettingsFieldHeight);
  const ui::SizeLimits divider = stretched_fixed(1);
  // For the two combo box rows: their stretch is cleared, so they take none of any surplus height.
  ui::SizeLimits box = ui::fixed_limits(kButtonHeight);
  box.stretch = 0;
  // The hint row is as tall as the taller of the wrapped hint and the reset button.
  const std::array<ui::SizeLimits, 2> hint_cells{text_height(volume_hint, hint_width),
                                                 ui::fixed_limits(kButtonHeight)};
  return {ui::fixed_limits(kButtonHeight),
          ui::fixed_limits(22),
          ui::fixed_limits(16),
          field,
          ui::fixed_limits(kButtonHeight),
          divider,
          ui::fixed_limits(16),
          field,
          ui::fixed_limits(kButtonHeight),
          divider,
          ui::fixed_limits(kMotionRowHeight),
          divider,
          ui::fixed_limits(20),
          ui::fixed_limits(18),
          box,
          ui::fixed_limits(22),
          ui::fixed_limits(32),
          ui::box_cross_limits(hint_cells, 0, 0),
          ui::fixed_limits(18),
          box,
          ui::fixed_limits(kButtonHeight),
          at_least(30, text_height(noise_note, w)),
          ui::fixed_limits(kButtonHeight),
          at_least(32, text_height(test_status, w)),
          at_least(30, text_height(recording_note, w)),
          ui::fixed_limits(16),
          ui::fixed_limits(20),
          field,
          ui::fixed_limits(35),
          at_least(25, text_height(backup_status, w)),
          divider,
          ui::fixed_limits(20),
          ui::fixed_limits(22),
          ui::fixed_limits(kAboutPanelHeight)};
}

float SettingsPage::column_min_width() const {
  // Starts from the largest minimum among the controls that span the whole column.
  float widest = std::max({button_cell(update_button, 1).min, button_cell(test_button, 1).min,
                           microphone_box.size_limits(ui::Orientation::Horizontal).min,
                           output_box.size_limits(ui::Orientation::Horizontal).min,
                           volume_slider.size_limits(ui::Orientation::Horizontal).min,
                           about_panel.size_limits(ui::Orientation::Horizontal).min});
  // Widens `widest` to the minimum of a row's cells laid side by side. For example, a status
  // minimum of 120, a spacing of 8 and a button minimum of 64 give 192.
  const auto fold = [&widest](std::span<const ui::SizeLimits> cells, float spacing) {
    widest = std::max(widest, ui::box_limits(cells, spacing, 0, 0, ui::BoxAlignment::Stretch).min);
  };
  // Only the button counts here, because `init_rows` lets the account id shrink to zero.
  fold(std::array{button_cell(save_nickname_button, 0)}, 0);
  // The spacings below match those used by the row layouts in `init_rows`.
  fold(std::array{text_width(connection_status), button_cell(connect_button, 0)}, 8);
  fold(std::array{text_width(volume_caption), text_width(volume_value)}, 0);
  fold(std::array{button_cell(volume_reset_button, 0)}, 0);
  fold(std::array{button_cell(refresh_button, 1), button_cell(apply_button, 1)}, 8);
  fold(std::array{button_cell(save_key_button, 1), button_cell(restore_button, 1)}, 6);
  // The padding is added back because `column_width` takes it off the viewport width.
  return widest + kColumnPadding;
}

void SettingsPage::init_column() {
  ui::FlickableItem& content = scroll.content;
  // At least `kVisibleWidth`. When some row needs more, the content grows wider than that and
  // scrolls.
  content.viewport_width.set_binding(
      [this] { return std::max(kVisibleWidth, column_min_width()); });
  // Every full-width row is bound to this width.
  column_width.set_binding([this] { return scroll.content.viewport_width.get() - kColumnPadding; });
  // The content is as tall as the visible area, or taller when the rows' minimums plus spacing
  // exceed it, and then it scrolls.
  content.viewport_height.set_binding([this] {
    const std::vector<ui::SizeLimits> rows = row_heights();
    const float minimum = ui::box_limits(rows, kRowSpacing, 0, 0, ui::BoxAlignment::Stretch).min;
    return std::max(scroll.root.height.get(), minimum);
  });
  // Solved over the content height. When that height exceeds the rows' minimum, stretching rows
  // such as fields and dividers share the rest.
  column_layout.set_binding([this] {
    const std::vector<ui::SizeLimits> rows = row_heights();
    return ui::solve_box(ui::BoxRequest{
        .length = scroll.content.viewport_height.get(), .spacing = kRowSpacing, .cells = rows});
  });

  // Must list the same rows in the same order as `row_heights`.
  ui::ItemGeometry* const rows[kRows] = {&update_button.root,
                                         &version_caption,
                                         &name_heading.text,
                                         &nickname_field.frame,
                                         &nickname_row,
                                         &name_divider,
                                         &connection_heading.text,
                                         &server_field.frame,
                                         &connect_row,
                                         &connection_divider,
                                         &motion_row,
                                         &motion_divider,
                                         &audio_heading.text,
                                         &microphone_caption,
                                         &microphone_box.root,
                                         &volume_row,
                                         &volume_slider.root,
                                         &volume_hint_row,
                                         &output_caption,
                                         &output_box.root,
                                         &device_row,
                                         &noise_note,
                                         &test_button.root,
                                         &test_status,
                                         &recording_note,
                                         &backup_heading.text,
                                         &password_caption,
                                         &password_field.frame,
                                         &backup_row,
                                         &backup_status,
                                         &about_divider,
                                         &about_heading.text,
                                         &about_line,
                                         &about_panel.root};
  const auto width = [this] { return column_width.get(); };
  for (std::size_t row = 0; row < kRows; ++row) {
    // Each row takes its position and height from its own cell of the column layout.
    rows[row]->y.set_binding([this, row] { return column_layout.get().cell(row).position; });
    rows[row]->height.set_binding([this, row] { return column_layout.get().cell(row).size; });
    rows[row]->width.set_binding(width);
  }
  // Rows that are never narrower than their own minimum.
  update_button.root.width.set_binding(
      [this] { return std::max(column_width.get(), button_cell(update_button, 1).min); });
  test_button.root.width.set_binding(
      [this] { return std::max(column_width.get(), button_cell(test_button, 1).min); });
  for (ui::ComboBox* box : {&microphone_box, &output_box}) {
    // A combo box also respects the minimum width from its style.
    box->root.width.set_binding([this, box] {
      return std::max(
          column_width.get(),
          std::max(box->size_limits(ui::Orientation::Horizontal).min, box->style().min_width));
    });
  }
  volume_slider.root.width.set_binding([this] {
    return std::max(column_width.get(), volume_slider.size_limits(ui::Orientation::Horizontal).min);
  });
  about_panel.root.width.set_binding([this] {
    return std::max(column_width.get(), about_panel.size_limits(ui::Orientation::Horizontal).min);
  });
}

void SettingsPage::init_rows() {
  const auto width = [this] { return column_width.get(); };
  // The account id's minimum is zeroed and it stretches, so the save button keeps its size and the
  // id takes whatever width is left, down to none.
  nickname_row_layout.set_binding([this, width] {
    ui::SizeLimits text = text_width(account_id);
    text.min = 0;
    text.stretch = 1;
    const std::array cells{text, button_cell(save_nickname_button, 0)};
    return ui::solve_box(ui::BoxRequest{.length = width(), .spacing = 8, .cells = cells});
  });
  place_in_row(account_id, nickname_row_layout, kLeadingCell);
  // Heights inside the row are fixed at the button height.
  account_id.height.set(kButtonHeight);
  place_in_row(save_nickname_button.root, nickname_row_layout, kTrailingCell);

  // Unlike the account id, the status keeps its measured minimum, which `column_min_width` also
  // counts, and elides when short of room.
  connect_row_layout.set_binding([this, width] {
    ui::SizeLimits text = text_width(connection_status);
    text.stretch = 1;
    const std::array cells{text, button_cell(connect_button, 0)};
    return ui::solve_box(ui::BoxRequest{.length = width(), .spacing = 8, .cells = cells});
  });
  place_in_row(connection_status, connect_row_layout, kLeadingCell);
  connection_status.height.set(kButtonHeight);
  place_in_row(connect_button.root, connect_row_layout, kTrailingCell);

  motion_row_layout.set_binding([this, width] {
    const ui::SizeLimits title = text_width(motion_title);
    const ui::SizeLimits subtitle = text_width(motion_subtitle);
    // The texts cell is as wide as the wider of the title and subtitle, the spacer takes any
    // surplus, and the toggle stays 65 wide.
    const std::array cells{
        ui::SizeLimits{.min = std::max(title.min, subtitle.min),
                       .preferred = std::max(title.preferred, subtitle.preferred),
                       .stretch = 0},
        ui::SizeLimits{.min = 0, .stretch = 1}, ui::fixed_limits(kToggleWidth)};
    return ui::solve_box(ui::BoxRequest{.length = width(), .spacing = 12, .cells = cells});
  });
  // Stacks the title above the subtitle within the row's fixed height, with each wrapped to the
  // texts cell's width.
  motion_texts_layout.set_binding([this] {
    const float column = motion_texts.width.get();
    const std::array cells{text_height(motion_title, column), text_height(motion_subtitle, column)};
    return ui::solve_box(ui::BoxRequest{.length = kMotionRowHeight, .spacing = 4, .cells = cells});
  });
  place_in_row(motion_texts, motion_row_layout, kMotionTextsCell);
  place_in_row(motion_spacer, motion_row_layout, kMotionSpacerCell);
  place_in_row(motion_button.root, motion_row_layout, kMotionToggleCell);
  // Both items are cast to the shared base because the braced list needs one element type.
  for (ui::ItemGeometry* part : {static_cast<ui::ItemGeometry*>(&motion_texts),
                                 static_cast<ui::ItemGeometry*>(&motion_spacer)}) {
    part->height.set(kMotionRowHeight);
  }
  for (std::size_t line = 0; line < 2; ++line) {
    ui::TextItem& text = line == 0 ? motion_title : motion_subtitle;
    text.y.set_binding([this, line] { return motion_texts_layout.get().cell(line).position; });
    text.height.set_binding([this, line] { return motion_texts_layout.get().cell(line).size; });
    text.width.set_binding([this] { return motion_texts.width.get(); });
  }

  volume_row_layout.set_binding([this, width] {
    ui::SizeLimits caption = text_width(volume_caption);
    // The caption takes the surplus, which pushes the right-aligned value to the row's end.
    caption.stretch = 1;
    const std::array cells{caption, text_width(volume_value)};
    // No spacing is given here, and `column_min_width` folds this row with a spacing of 0.
    return ui::solve_box(ui::BoxRequest{.length = width(), .cells = cells});
  });
  place_in_row(volume_caption, volume_row_layout, kLeadingCell);
  place_in_row(volume_value, volume_row_layout, kTrailingCell);
  volume_caption.height.set(22);
  volume_value.height.set(22);

  // The hint's cell width from this layout is what `row_heights` uses to wrap the hint.
  hint_row_layout.set_binding([this, width] {
    ui::SizeLimits hint = text_width(volume_hint);
    hint.stretch = 1;
    const std::array cells{hint, button_cell(volume_reset_button, 0)};
    return ui::solve_box(ui::BoxRequest{.length = width(), .spacing = 12, .cells = cells});
  });
  place_in_row(volume_hint, hint_row_layout, kLeadingCell);
  // The hint fills the whole row height, which `row_heights` sized to fit its wrapped text.
  volume_hint.height.set_binding([this] { return volume_hint_row.height.get(); });
  place_in_row(volume_reset_button.root, hint_row_layout, kTrailingCell);

  device_row_layout.set_binding([this, width] {
    // Both buttons stretch equally, so they share the row's surplus width.
    const std::array cells{button_cell(refresh_button, 1), button_cell(apply_button, 1)};
    return ui::solve_box(ui::BoxRequest{.length = width(), .spacing = 8, .cells = cells});
  });
  place_in_row(refresh_button.root, device_row_layout, kLeadingCell);
  place_in_row(apply_button.root, device_row_layout, kTrailingCell);

  backup_row_layout.set_binding([this, width] {
    // Same sharing as the device row, with a spacing of 6 that `column_min_width` also uses.
    const std::array cells{button_cell(save_key_button, 1), button_cell(restore_button, 1)};
    return ui::solve_box(ui::BoxRequest{.length = width(), .spacing = 6, .cells = cells});
  });
  place_in_row(save_key_button.root, backup_row_layout, kLeadingCell);
  place_in_row(restore_button.root, backup_row_layout, kTrailingCell);
}

ui::SizeLimits SettingsPage::size_limits(ui::Orientation) const {
  // The same limits in either orientation: at least 50, no preferred size, and the page stretches
  // to fill what it is given.
  return ui::SizeLimits{.min = 50, .preferred = 0, .stretch = 1};
}

}  // namespace qm::client
