#pragma once

#include <string>
#include <string_view>

#include "client/ui/widgets/button_content.h"
#include "client/ui/widgets/button_style.h"
#include "ui/fatal.h"
#include "ui/model/component.h"
#include "ui/model/items.h"
#include "ui/property/property.h"

// The recurring controls of the settings page: its four button faces and its button labels.
namespace qm::client {

// A secondary action: a muted violet face with a violet border.
inline constexpr ButtonStyle kSecondaryButtonStyle = kOutlinedButtonStyle;

// The page's quiet buttons and its switch: transparent until hovered, pressed or switched on.
inline constexpr ButtonStyle kGhostButtonStyle = kQuietButtonStyle;

// A label whose text is one of the page's state texts, handed over by the page when the label
// is made; it exists while that text is not empty, and is empty once the page is gone.
template <class Derived>
class SettingsStateLabel : public ButtonLabel<Derived> {
 public:
  using ButtonLabel<Derived>::ButtonLabel;

  // Before `init`; the page, which owns `text`, outlives the label's use of it.
  void follow(const ui::Property<std::string>& text) { source_ = &text; }

  void init() override {
    ButtonLabel<Derived>::init();
    if (source_ == nullptr) {
      ui::fatal("a settings label without its page's text");
    }
    this->text.text.set_binding([this] {
      return this->template from_parent<ui::Component>(
          [this](ui::Component&) { return source_->get(); });
    });
  }

 private:
  const ui::Property<std::string>* source_ = nullptr;
};

class SettingsUpdateLabel final : public SettingsStateLabel<SettingsUpdateLabel> {
 public:
  using SettingsStateLabel::SettingsStateLabel;
};
class SettingsConnectLabel final : public SettingsStateLabel<SettingsConnectLabel> {
 public:
  using SettingsStateLabel::SettingsStateLabel;
  static constexpr ButtonLabelStyle kLabelStyle{.font_weight = 600};
};
class SettingsMotionToggleLabel final : public SettingsStateLabel<SettingsMotionToggleLabel> {
 public:
  using SettingsStateLabel::SettingsStateLabel;
};
class SettingsMicTestLabel final : public SettingsStateLabel<SettingsMicTestLabel> {
 public:
  using SettingsStateLabel::SettingsStateLabel;
};

class SettingsSaveNicknameLabel final : public ButtonLabel<SettingsSaveNicknameLabel> {
 public:
  using ButtonLabel::ButtonLabel;
  static constexpr std::string_view kText = "Сохранить ник";
  static constexpr ButtonLabelStyle kLabelStyle{.font_weight = 600};
};
class SettingsMicVolumeLabel final : public ButtonLabel<SettingsMicVolumeLabel> {
 public:
  using ButtonLabel::ButtonLabel;
  static constexpr std::string_view kText = "100%";
};
class SettingsRefreshDevicesLabel final : public ButtonLabel<SettingsRefreshDevicesLabel> {
 public:
  using ButtonLabel::ButtonLabel;
  static constexpr std::string_view kText = "Обновить список";
};
class SettingsApplyAudioLabel final : public ButtonLabel<SettingsApplyAudioLabel> {
 public:
  using ButtonLabel::ButtonLabel;
  static constexpr std::string_view kText = "Применить звук";
};
class SettingsSaveKeyLabel final : public ButtonLabel<SettingsSaveKeyLabel> {
 public:
  using ButtonLabel::ButtonLabel;
  static constexpr std::string_view kText = "Сохранить ключ";
};
class SettingsRestoreLabel final : public ButtonLabel<SettingsRestoreLabel> {
 public:
  using ButtonLabel::ButtonLabel;
  static constexpr std::string_view kText = "Восстановить";
};

class SettingsBackupKeyIcon final : public ButtonIcon<SettingsBackupKeyIcon, 34> {
 public:
  using ButtonIcon::ButtonIcon;
  static constexpr std::string_view kIconName = "key";
};

// The height of the page's fields.
inline constexpr float kSettingsFieldHeight = 44;

}  // namespace qm::client
