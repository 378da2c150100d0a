#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "client/ui/widgets/button_content.h"
#include "client/ui/widgets/button_style.h"
#include "client/ui/window/ui_state.h"
#include "ui/fatal.h"
#include "ui/model/component.h"
#include "ui/model/item_tree.h"
#include "ui/model/items.h"
#include "ui/property/property.h"
#include "ui/widgets/text_field.h"

// The recurring controls of the settings page: its four button faces, its button labels and
// its single-line field.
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

// A 44-px field embedded in the page: a frame, the placeholder shown while the text is
// empty, and the input, scrolled so the caret stays inside. Return does nothing.
struct SettingsTextField {
  static constexpr float kHeight = 44;
  static constexpr float kInset = 13;

  SettingsTextField() = default;
  SettingsTextField(const SettingsTextField&) = delete;
  SettingsTextField& operator=(const SettingsTextField&) = delete;

  // In tree order.
  ui::RectangleItem frame;
  ui::ClipItem placeholder_clip;
  ui::EmptyItem holder;
  ui::TextItem placeholder;
  ui::ClipItem input_clip;
  ui::TextField field;
  // How far the input is moved left to keep the caret in view (0 or negative).
  ui::Property<float> scroll;

  // `width` is the column's, tracked; `linked` is the window's property the text follows.
  void init(ui::Component& host, const UiState* ui, std::string_view placeholder_text,
            ui::Property<std::string>* linked, ui::InputType type, std::function<float()> width);

  template <auto... At>
  static ui::NodeDecl declare_tree() {
    return ui::item<At..., &SettingsTextField::frame>(
        ui::item<At..., &SettingsTextField::placeholder_clip>(
            ui::accessible_item<At..., &SettingsTextField::placeholder>()),
        ui::item<At..., &SettingsTextField::holder>(ui::item<At..., &SettingsTextField::input_clip>(
            ui::TextField::declare_tree<At..., &SettingsTextField::field>())));
  }
  // The placeholder, and the input labelled by it. A password input answers no value: the
  // text stays between the user and the page.
  template <auto... At>
  static constexpr auto accessible_parts() {
    return ui::accessible(ui::a11y<At..., &SettingsTextField::placeholder>(),
                          ui::labelled_by<At..., &SettingsTextField::placeholder>(
                              ui::a11y<At..., &SettingsTextField::field>()));
  }
};

}  // namespace qm::client
