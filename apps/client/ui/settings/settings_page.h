/*
 * Declares the settings dialog's body as a component built from a static node tree (declare_tree)
 * plus thirteen dynamic parts, which are created and destroyed as separate components. The
 * workspace hands over the window state through attach, and only then may init run; init is split
 * into six private steps. The public properties carry the four button labels that change and the
 * column's box layouts. The public items are the tree's members, and accessibility and the tests
 * address them by member path. dynamic_parts fixes each dynamic slot's index, and teardown_order
 * fixes the order in which those slots are released.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/ui/settings/settings_controls.h"
#include "client/ui/state/window_states.h"
#include "client/ui/widgets/icon_button.h"
#include "client/ui/widgets/one_line_field.h"
#include "client/ui/widgets/section_label.h"
#include "ui/layout/box_layout.h"
#include "ui/layout/size_limits.h"
#include "ui/model/component.h"
#include "ui/model/items.h"
#include "ui/widgets/about_panel.h"
#include "ui/widgets/combo_box.h"
#include "ui/widgets/scroll_view.h"
#include "ui/widgets/slider.h"

namespace qm::client {

// The body of the settings dialog: one scrolling column of 34 rows (update check, name,
// connection, reduced motion, devices and microphone volume, microphone test, backup, about).
// It keeps no state beyond its looks: every value is a property of the window's state, every
// action one of its callbacks. UI thread only.
class SettingsPage final : public ui::ComponentOf<SettingsPage> {
 public:
  using ComponentOf::ComponentOf;

  using UpdateButton = IconButton<SettingsUpdateLabel>;
  using SaveNicknameButton = IconButton<SettingsSaveNicknameLabel>;
  using ConnectButton = IconButton<SettingsConnectLabel>;
  using MotionButton = IconButton<SettingsMotionToggleLabel>;
  using VolumeResetButton = IconButton<SettingsMicVolumeLabel>;
  using RefreshButton = IconButton<SettingsRefreshDevicesLabel>;
  using ApplyButton = IconButton<SettingsApplyAudioLabel>;
  using TestButton = IconButton<SettingsMicTestLabel>;
  using SaveKeyButton = LabelledIconButton<SettingsBackupKeyIcon, SettingsSaveKeyLabel>;
  using RestoreButton = IconButton<SettingsRestoreLabel>;

  // Width of the visible scroll area. The column inside gets this less kColumnPadding, so 410 − 8
  // = 402, which is the width every row has in the geometry test.
  static constexpr float kVisibleWidth = 410;
  // Vertical gap between rows: each row's y is the previous row's y plus its height plus 7. For
  // example, a first row 34 high puts the second at y 41, and a 22-high second row puts the third
  // at 70.
  static constexpr float kRowSpacing = 7;
  // The column leaves this much on its right for the vertical bar.
  static constexpr float kColumnPadding = 8;
  // The content column has exactly this many children. In the node array they are nodes 5 to 38,
  // the children of node 4.
  static constexpr std::size_t kRows = 34;

  // The accessible id set on update_button in accessible_parts. No other member of the page is
  // given an id there.
  static constexpr char kUpdateId[] = "quillmoor-check-updates";

  // Produces the static tree that the page's 161-node array comes from. Adding, removing or
  // reordering members here shifts every node index that the tests write out as a number.
  static ui::NodeDecl declare_tree();
  // The ten labels and the key icon, then the two boxes' focus rings.
  static constexpr auto dynamic_parts();
  // The rings go with their boxes, before the page's own labels.
  static constexpr auto teardown_order();

  // The window state it reads and writes; the workspace hands it over before init.
  void attach(const WindowStates& states) { states_ = &states; }
  // Needs states_ to be set already, because attach is the only place that sets it and it starts
  // null.
  void init() override;

  // The tests get a vertical minimum of 50 while the column is over 1180 high, so the page takes
  // whatever height its parent gives and scrolls the rest.
  ui::SizeLimits size_limits(ui::Orientation orientation) const override;
  static ui::A11yList accessible_parts();

  // The labels of the four buttons whose text follows a state.
  ui::Property<std::string> update_text;
  ui::Property<std::string> connect_text;
  ui::Property<std::string> motion_text;
  ui::Property<std::string> test_text;

  // The column: its width W, each row's y and height, and the rows' own horizontal boxes.
  ui::Property<float> column_width;
  ui::Property<ui::BoxLayout> column_layout;
  ui::Property<ui::BoxLayout> nickname_row_layout;
  ui::Property<ui::BoxLayout> connect_row_layout;
  ui::Property<ui::BoxLayout> motion_row_layout;
  ui::Property<ui::BoxLayout> motion_texts_layout;
  ui::Property<ui::BoxLayout> volume_row_layout;
  ui::Property<ui::BoxLayout> hint_row_layout;
  ui::Property<ui::BoxLayout> device_row_layout;
  ui::Property<ui::BoxLayout> backup_row_layout;

  // In tree order.
  ui::ScrollView scroll;
  UpdateButton update_button;
  ui::TextItem version_caption;
  SectionLabel name_heading;
  OneLineField nickname_field;
  ui::EmptyItem nickname_row;
  ui::RectangleItem name_divider;
  SectionLabel connection_heading;
  OneLineField server_field;
  ui::EmptyItem connect_row;
  ui::RectangleItem connection_divider;
  ui::EmptyItem motion_row;
  ui::RectangleItem motion_divider;
  SectionLabel audio_heading;
  ui::TextItem microphone_caption;
  ui::ComboBox microphone_box;
  ui::EmptyItem volume_row;
  ui::Slider volume_slider;
  ui::EmptyItem volume_hint_row;
  ui::TextItem output_caption;
  ui::ComboBox output_box;
  ui::EmptyItem device_row;
  ui::TextItem noise_note;
  TestButton test_button;
  ui::TextItem test_status;
  ui::TextItem recording_note;
  SectionLabel backup_heading;
  ui::TextItem password_caption;
  OneLineField password_field;
  ui::EmptyItem backup_row;
  ui::TextItem backup_status;
  ui::RectangleItem about_divider;
  SectionLabel about_heading;
  ui::TextItem about_line;
  // Sits in the last row, which the geometry test expects to be 110 high and no lower than the
  // panel's own vertical minimum.
  ui::AboutToolkitPanel about_panel;
  // Inside the rows.
  ui::TextItem account_id;
  SaveNicknameButton save_nickname_button;
  ui::TextItem connection_status;
  ConnectButton connect_button;
  ui::EmptyItem motion_texts;
  ui::EmptyItem motion_spacer;
  MotionButton motion_button;
  ui::TextItem motion_title;
  ui::TextItem motion_subtitle;
  ui::TextItem volume_caption;
  ui::TextItem volume_value;
  ui::TextItem volume_hint;
  VolumeResetButton volume_reset_button;
  RefreshButton refresh_button;
  ApplyButton apply_button;
  SaveKeyButton save_key_button;
  RestoreButton restore_button;

 private:
  void init_texts();
  void init_fields();
  void init_buttons();
  void init_devices();
  void init_column();
  void init_rows();
  [[nodiscard]] std::vector<ui::SizeLimits> row_heights() const;
  [[nodiscard]] float column_min_width() const;
  [[nodiscard]] ui::SizeLimits text_height(const ui::TextItem& text, float width) const;
  [[nodiscard]] ui::SizeLimits text_width(const ui::TextItem& text) const;

  // Non-owning: attach stores the address of a reference, so the window state must outlive every
  // use the page makes of it.
  const WindowStates* states_ = nullptr;
};

// A part's position in this list is its dynamic index. Slot 0 is the update label, 2 the connect
// label, 3 the motion label and 7 the test label; slots 8 and 9 are the key button's icon and
// label, and 11 and 12 are the microphone and output rings. The tests call instance_at(13, …)
// invalid, and moving an entry here renumbers every slot after it.
constexpr auto SettingsPage::dynamic_parts() {
  using P = SettingsPage;
  return ui::DynamicParts<ui::MemberPath<&P::update_button, &UpdateButton::content>{},
                          ui::MemberPath<&P::save_nickname_button, &SaveNicknameButton::content>{},
                          ui::MemberPath<&P::connect_button, &ConnectButton::content>{},
                          ui::MemberPath<&P::motion_button, &MotionButton::content>{},
                          ui::MemberPath<&P::volume_reset_button, &VolumeResetButton::content>{},
                          ui::MemberPath<&P::refresh_button, &RefreshButton::content>{},
                          ui::MemberPath<&P::apply_button, &ApplyButton::content>{},
                          ui::MemberPath<&P::test_button, &TestButton::content>{},
                          ui::MemberPath<&P::save_key_button, &SaveKeyButton::icon>{},
                          ui::MemberPath<&P::save_key_button, &SaveKeyButton::label>{},
                          ui::MemberPath<&P::restore_button, &RestoreButton::content>{},
                          ui::MemberPath<&P::microphone_box, &ui::ComboBox::focus_ring>{},
                          ui::MemberPath<&P::output_box, &ui::ComboBox::focus_ring>{}>{};
}

// Holds the same thirteen parts as dynamic_parts with the two rings moved to the front. The
// teardown test therefore sees a ring unregister before the first label, and only one ring, since
// a ring exists only once its box has had focus.
constexpr auto SettingsPage::teardown_order() {
  using P = SettingsPage;
  return ui::DynamicParts<ui::MemberPath<&P::microphone_box, &ui::ComboBox::focus_ring>{},
                          ui::MemberPath<&P::output_box, &ui::ComboBox::focus_ring>{},
                          ui::MemberPath<&P::update_button, &UpdateButton::content>{},
                          ui::MemberPath<&P::save_nickname_button, &SaveNicknameButton::content>{},
                          ui::MemberPath<&P::connect_button, &ConnectButton::content>{},
                          ui::MemberPath<&P::motion_button, &MotionButton::content>{},
                          ui::MemberPath<&P::volume_reset_button, &VolumeResetButton::content>{},
                          ui::MemberPath<&P::refresh_button, &RefreshButton::content>{},
                          ui::MemberPath<&P::apply_button, &ApplyButton::content>{},
                          ui::MemberPath<&P::test_button, &TestButton::content>{},
                          ui::MemberPath<&P::save_key_button, &SaveKeyButton::icon>{},
                          ui::MemberPath<&P::save_key_button, &SaveKeyButton::label>{},
                          ui::MemberPath<&P::restore_button, &RestoreButton::content>{}>{};
}

}  // namespace qm::client
