#pragma once

#include <string>
#include <string_view>

#include "client/ui/state/window_states.h"
#include "client/ui/widgets/button_content.h"
#include "client/ui/widgets/icon_button.h"
#include "client/ui/widgets/one_field_dialog.h"
#include "ui/layout/size_limits.h"
#include "ui/model/component.h"
#include "ui/property/callback.h"
#include "ui/property/property.h"

namespace qm::client {

class CreateChannelPlusIcon final : public ButtonIcon<CreateChannelPlusIcon, 42> {
 public:
  using ButtonIcon::ButtonIcon;
  static constexpr std::string_view kIconName = "plus";
};

class CreateChannelLabel final : public ButtonLabel<CreateChannelLabel> {
 public:
  using ButtonLabel::ButtonLabel;
  static constexpr std::string_view kText = "Создать канал";
  static constexpr ButtonLabelStyle kLabelStyle{.font_weight = 600};
};

// The content of the "Новый канал" dialog: a description, the name field and the create
// button. It hands the name to the core exactly as typed and closes at once; the result is
// reported outside it. The name itself lives in the main window (`new_channel_name`).
class CreateChannelDialog final : public ui::ComponentOf<CreateChannelDialog> {
 public:
  using ComponentOf::ComponentOf;
  using CreateButton = LabelledIconButton<CreateChannelPlusIcon, CreateChannelLabel>;

  static constexpr std::string_view kPlaceholder = "Например, вечерний-каток";

  static ui::NodeDecl declare_tree();
  static constexpr auto dynamic_parts() {
    return CreateButton::dynamic_parts<&CreateChannelDialog::button>();
  }

  // The window state it reads and writes; the workspace hands it over before init.
  void attach(const WindowStates& states) { states_ = &states; }
  void init() override;

  // The content's height limits at `width`.
  [[nodiscard]] ui::SizeLimits compute_size_limits(float width) const;
  ui::SizeLimits size_limits(ui::Orientation orientation) const override;
  static ui::A11yList accessible_parts();

  // Connected, a name, and no action running; read in that order.
  ui::Property<bool> can_submit;
  // Enter in the field: creates unless the text is empty or an action runs; ignores
  // `online`, as the core reports a failed send itself.
  ui::Callback<void(std::string)> submit;
  // The button: creates with the window's name. Reachable only while `can_submit` holds.
  ui::Callback<void()> clicked;

  // The description over the field, then the gap and the button.
  OneFieldDialog form;
  CreateButton button;

 private:
  void init_field(UiState& ui);
  void init_button(UiState& ui);
  [[nodiscard]] ui::SizeLimits description_limits(ui::Orientation orientation, float width) const;

  const WindowStates* states_ = nullptr;
};

}  // namespace qm::client
