#include <type_traits>
#include <variant>

#include "client/ui/settings/settings_page.h"

// What the settings page tells accessibility clients, by node of its tree.
namespace qm::client {
namespace {

enum Node : std::uint32_t {
  kVersionCaption = 6,
  kNameHeading = 7,
  kConnectionHeading = 11,
  kAudioHeading = 17,
  kMicrophoneCaption = 18,
  kMicrophoneBox = 19,
  kVolumeSlider = 21,
  kOutputCaption = 23,
  kOutputBox = 24,
  kNoiseNote = 26,
  kTestStatus = 28,
  kRecordingNote = 29,
  kBackupHeading = 30,
  kPasswordCaption = 31,
  kBackupStatus = 34,
  kAboutHeading = 36,
  kAboutLine = 37,
  kUpdateFace = 39,
  kNicknamePlaceholder = 45,
  kNicknameInput = 47,
  kAccountId = 48,
  kSaveNicknameFace = 50,
  kServerPlaceholder = 56,
  kServerInput = 58,
  kConnectionStatus = 59,
  kConnectFace = 61,
  kMotionTitle = 68,
  kMotionSubtitle = 69,
  kMotionFace = 70,
  kVolumeCaption = 81,
  kVolumeValue = 82,
  kVolumeHint = 91,
  kVolumeResetFace = 93,
  kRefreshFace = 106,
  kApplyFace = 110,
  kTestFace = 114,
  kPasswordPlaceholder = 120,
  kPasswordInput = 122,
  kSaveKeyFace = 125,
  kRestoreFace = 130,
  kAboutLogo = 134,
  kAboutText = 135,
};

constexpr char kVolumeSliderLabel[] = "Громкость микрофона от 0 до 1000 процентов";

template <class Page, class T>
using Constness = std::conditional_t<std::is_const_v<Page>, const T, T>;

// The ten button faces, by node.
template <class Page>
Constness<Page, ButtonCore>* face_at(Page& p, std::uint32_t index) {
  switch (index) {
    case kUpdateFace:
      return &p.update_button;
    case kSaveNicknameFace:
      return &p.save_nickname_button;
    case kConnectFace:
      return &p.connect_button;
    case kMotionFace:
      return &p.motion_button;
    case kVolumeResetFace:
      return &p.volume_reset_button;
    case kRefreshFace:
      return &p.refresh_button;
    case kApplyFace:
      return &p.apply_button;
    case kTestFace:
      return &p.test_button;
    case kSaveKeyFace:
      return &p.save_key_button;
    case kRestoreFace:
      return &p.restore_button;
    default:
      return nullptr;
  }
}

template <class Page>
Constness<Page, SettingsTextField>* field_at(Page& p, std::uint32_t index) {
  switch (index) {
    case kNicknameInput:
      return &p.nickname_field;
    case kServerInput:
      return &p.server_field;
    case kPasswordInput:
      return &p.password_field;
    default:
      return nullptr;
  }
}

const ui::TextItem* text_at(const SettingsPage& page, std::uint32_t index) {
  switch (index) {
    case kVersionCaption:
      return &page.version_caption;
    case kNameHeading:
      return &page.name_heading.text;
    case kConnectionHeading:
      return &page.connection_heading.text;
    case kAudioHeading:
      return &page.audio_heading.text;
    case kMicrophoneCaption:
      return &page.microphone_caption;
    case kOutputCaption:
      return &page.output_caption;
    case kNoiseNote:
      return &page.noise_note;
    case kTestStatus:
      return &page.test_status;
    case kRecordingNote:
      return &page.recording_note;
    case kBackupHeading:
      return &page.backup_heading.text;
    case kPasswordCaption:
      return &page.password_caption;
    case kBackupStatus:
      return &page.backup_status;
    case kAboutHeading:
      return &page.about_heading.text;
    case kAboutLine:
      return &page.about_line;
    case kNicknamePlaceholder:
      return &page.nickname_field.placeholder;
    case kAccountId:
      return &page.account_id;
    case kServerPlaceholder:
      return &page.server_field.placeholder;
    case kConnectionStatus:
      return &page.connection_status;
    case kMotionTitle:
      return &page.motion_title;
    case kMotionSubtitle:
      return &page.motion_subtitle;
    case kVolumeCaption:
      return &page.volume_caption;
    case kVolumeValue:
      return &page.volume_value;
    case kVolumeHint:
      return &page.volume_hint;
    case kPasswordPlaceholder:
      return &page.password_field.placeholder;
    case kAboutText:
      return &page.about_panel.text;
    default:
      return nullptr;
  }
}

}  // namespace

ui::ItemRole SettingsPage::item_role(std::uint32_t index) const {
  if (text_at(*this, index) != nullptr) {
    return ui::ItemRole::Text;
  }
  if (face_at(*this, index) != nullptr) {
    return ui::ItemRole::Button;
  }
  if (field_at(*this, index) != nullptr) {
    return ui::ItemRole::TextInput;
  }
  switch (index) {
    case kMicrophoneBox:
    case kOutputBox:
      return ui::ItemRole::ComboBox;
    case kVolumeSlider:
      return ui::ItemRole::Slider;
    case kAboutLogo:
      return ui::ItemRole::Image;
    default:
      return ui::ItemRole::None;
  }
}

std::optional<std::string> SettingsPage::item_a11y_text(std::uint32_t index,
                                                        ui::A11yTextKind kind) const {
  const bool label = kind == ui::A11yTextKind::Label;
  if (const ui::TextItem* text = text_at(*this, index)) {
    return label ? std::optional(text->text.get()) : std::nullopt;
  }
  if (const ButtonCore* face = face_at(*this, index)) {
    return face->a11y_text(kind);
  }
  if (const SettingsTextField* field = field_at(*this, index)) {
    // A password field answers no value: the text stays between the user and the page.
    return label ? std::optional(field->placeholder.text.get()) : field->field.a11y_text(kind);
  }
  switch (index) {
    case kMicrophoneBox:
      return label ? std::optional(microphone_caption.text.get()) : microphone_box.a11y_text(kind);
    case kOutputBox:
      return label ? std::optional(output_caption.text.get()) : output_box.a11y_text(kind);
    case kVolumeSlider:
      return label ? std::optional(std::string(kVolumeSliderLabel)) : volume_slider.a11y_text(kind);
    default:
      return std::nullopt;
  }
}

ui::ActionSet SettingsPage::item_actions(std::uint32_t index) const {
  if (face_at(*this, index) != nullptr) {
    return ui::kButtonActions;
  }
  if (field_at(*this, index) != nullptr) {
    return ui::kTextInputActions;
  }
  switch (index) {
    case kMicrophoneBox:
    case kOutputBox:
      return ui::kComboBoxActions;
    case kVolumeSlider:
      return ui::kSliderActions;
    default:
      return {};
  }
}

void SettingsPage::perform_item_action(std::uint32_t index, const ui::ItemAction& action) {
  if (ButtonCore* face = face_at(*this, index)) {
    face->perform_action(action);
  } else if (SettingsTextField* field = field_at(*this, index)) {
    field->field.perform_action(action);
  } else if (index == kMicrophoneBox || index == kOutputBox) {
    if (std::holds_alternative<ui::ActionExpand>(action)) {
      (index == kMicrophoneBox ? microphone_box : output_box).show_popup();
    }
  } else if (index == kVolumeSlider) {
    volume_slider.perform_action(action);
  }
}

std::optional<std::string> SettingsPage::item_accessible_id(std::uint32_t index) const {
  return index == kUpdateFace ? std::optional(std::string(kUpdateId)) : std::nullopt;
}

}  // namespace qm::client
