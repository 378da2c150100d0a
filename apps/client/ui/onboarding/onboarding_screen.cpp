/*
 * Builds the full-window onboarding screen: backdrop, centred glow, a grid of marks, brand,
 * tagline and slogan. It also builds a centred panel holding the header, title, subtitle, the
 * current step's body and a note. onboarding_step decides the body: 0 creates the name step, 1 the
 * identity sequence, any other value neither. panel_rows solves the panel's column from the rows
 * present, and each row's y reads its cell, so the body's presence also moves the note. Window
 * width and height drive all positions, and the texts switch between the first step and the later
 * ones.
 */
#include "client/ui/onboarding/onboarding_screen.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "client/ui/onboarding/onboarding_geometry.h"
#include "client/ui/widgets/theme.h"
#include "client/ui/window/logo.h"
#include "ui/layout/box_layout.h"
#include "ui/layout/text_limits.h"
#include "ui/model/list_model.h"

namespace qm::client {
namespace {

using O = OnboardingScreen;

constexpr float kPanelPadding = 32;
constexpr float kPanelSpacing = 14;
constexpr float kHeaderHeight = 60;
constexpr float kTitleHeight = 42;
constexpr float kSubtitleHeight = 42;
constexpr float kNoteHeight = 43;
// The panel's rows before the note, which follows the body while one exists.
enum PanelRow : std::size_t { kHeaderRow, kTitleRow, kSubtitleRow, kBodyRow };

// The larger of a one-line text's minimum and preferred length.
float natural(const ui::TextMeasurer* measurer, const ui::TextItem& text,
              ui::Orientation orientation) {
  // No measurer gives a zero size rather than a measurement.
  if (measurer == nullptr) {
    return 0;
  }
  const ui::SizeLimits limits =
      ui::text_limits(*measurer, text.style(), text.text.get(), orientation, ui::kNoWidthLimit, 0);
  return std::max(limits.min, limits.preferred);
}

void set_natural_size(const ui::TextMeasurer* measurer, ui::TextItem& text) {
  // The lambdas keep a reference to text, so the item must outlive the bindings; here it is the
  // screen's own brand item.
  text.width.set_binding(
      [measurer, &text] { return natural(measurer, text, ui::Orientation::Horizontal); });
  text.height.set_binding(
      [measurer, &text] { return natural(measurer, text, ui::Orientation::Vertical); });
}

}  // namespace

void OnboardingStepMark::init() {
  // Reads the parent OnboardingScreen's width and height; number is the mark's data value as a
  // double.
  const auto screen = [this](auto read) { return from_parent<OnboardingScreen>(read); };
  const auto number = [this] { return static_cast<double>(data.get()); };
  mark.x.set_binding([screen, number] {
    const double w = screen([](OnboardingScreen& s) { return s.width.get(); });
    // Columns are 74 apart, starting 310 left of centre: at width 1280, mark 4 sits at 640 - 310 +
    // 296 = 626.
    return static_cast<float>(w / 2 - 310 + 74 * number());
  });
  mark.y.set_binding([screen, number] {
    const double h = screen([](OnboardingScreen& s) { return s.height.get(); });
    // The non-negative remainder, for any row number.
    const double row = number() - 3 * std::floor(number() / 3);
    // Rows are n mod 3, 170 apart, starting 255 above centre: mark 4 is in row 1 at h / 2 - 85,
    // and mark -1 lands in row 2.
    return static_cast<float>(h / 2 - 255 + 170 * row);
  });
  mark.width.set_constant(3);
  mark.height.set_constant(3);
  mark.border_radius.set_constant(2);
  mark.background.set_binding([number] {
    // floor keeps the parity at 0 or 1 for negative values too (mark -1 gives 1). Even marks use
    // kMark and odd ones kDimMark, with a small tolerance on the floating compare.
    const double parity = number() - 2 * std::floor(number() / 2);
    return ui::Brush(std::abs(parity) < 1e-6 ? theme::onboarding::kMark
                                             : theme::onboarding::kDimMark);
  });
}

ui::NodeDecl OnboardingScreen::declare_tree() {
  using ui::accessible_item;
  using ui::dynamic;
  using ui::item;
  return item<&O::root>(
      item<&O::glow>(), dynamic<&O::marks>(), accessible_item<&O::brand>(),
      accessible_item<&O::tagline>(),
      item<&O::panel>(
          item<&O::header_row>(item<&O::logo_tile>(accessible_item<&O::logo>()),
                               item<&O::header_column>(accessible_item<&O::kicker>(),
                                                       accessible_item<&O::step_path>())),
          accessible_item<&O::title>(), accessible_item<&O::subtitle>(), dynamic<&O::name_step>(),
          dynamic<&O::sequence>(),
          item<&O::note_row>(ui::Icon::declare_tree<&O::key_icon>(), accessible_item<&O::note>())),
      accessible_item<&O::slogan>());
}

ui::A11yList OnboardingScreen::accessible_parts() {
  return ui::accessible(ui::a11y<&O::brand>(), ui::a11y<&O::tagline>(), ui::a11y<&O::slogan>(),
                        ui::a11y<&O::title>(), ui::a11y<&O::subtitle>(), ui::a11y<&O::logo>(),
                        ui::a11y<&O::kicker>(), ui::a11y<&O::step_path>(), ui::a11y<&O::key_icon>(),
                        ui::a11y<&O::note>());
}

void OnboardingScreen::init() {
  // Both widths follow the window width: at 1280 the panel is min(1232, 488) = 488 and the inner
  // width 424, and at 400 they are 352 and 288.
  panel_width.set_binding([this] { return onboarding_panel_width(width.get()); });
  inner_width.set_binding([this] { return onboarding_inner_width(width.get()); });
  init_background();
  init_panel();
  init_texts();
  marks.model.set_constant(std::make_shared<ui::CountModel>(kMarkCount));
  // The two conditions are exclusive, so at most one body exists at a time; body_exists and
  // panel_rows depend on that.
  name_step.condition.set_binding([this] { return onboarding_step.get() == 0; });
  sequence.condition.set_binding([this] { return onboarding_step.get() == 1; });
}

void OnboardingScreen::init_background() {
  const ui::TextMeasurer* measurer = context().measurer;
  root.width.set_binding([this] { return width.get(); });
  root.height.set_binding([this] { return height.get(); });
  root.background.set_constant(theme::onboarding::kBackdrop);

  // Centres the 680 x 620 glow: 340 and 310 are half its size.
  glow.x.set_binding([this] { return width.get() / 2 - 340; });
  glow.y.set_binding([this] { return height.get() / 2 - 310; });
  glow.width.set_constant(680);
  glow.height.set_constant(620);
  glow.border_radius.set_constant(300);
  glow.background.set_constant(ui::Brush(
      ui::RadialGradient{{{theme::onboarding::kGlow, 0}, {theme::onboarding::kGlowEdge, 0.7F}}}));

  brand.x.set_constant(32);
  brand.y.set_constant(28);
  brand.text.set_constant("QUILLMOOR");
  brand.font_size.set_constant(theme::text_size::kDetail);
  brand.font_weight.set_constant(700);
  brand.letter_spacing.set_constant(3);
  brand.color.set_constant(theme::onboarding::kBrand);
  set_natural_size(measurer, brand);

  // Keeps 32 px from the right edge, as the brand does from the left.
  tagline.x.set_binding([this] { return width.get() - 195; });
  tagline.y.set_constant(29);
  tagline.width.set_constant(163);
  tagline.text.set_constant("ТВОИ ЛЮДИ. ТВОЁ МЕСТО.");
  tagline.font_size.set_constant(theme::text_size::kLabel);
  tagline.color.set_constant(theme::onboarding::kTagline);
  tagline.horizontal_alignment.set_constant(ui::TextHorizontalAlignment::Right);
  // Only the height is measured; the width stays 163, and the text aligns right within it.
  tagline.height.set_binding(
      [measurer, this] { return natural(measurer, tagline, ui::Orientation::Vertical); });

  // Sits 38 above the bottom edge, spans the full width and is centred.
  slogan.y.set_binding([this] { return height.get() - 38; });
  slogan.width.set_binding([this] { return width.get(); });
  slogan.text.set_constant("МЕНЬШЕ ШУМА. БОЛЬШЕ ОБЩЕНИЯ.");
  slogan.font_size.set_constant(theme::text_size::kLabel);
  slogan.letter_spacing.set_constant(2);
  slogan.color.set_constant(theme::onboarding::kSlogan);
  slogan.horizontal_alignment.set_constant(ui::TextHorizontalAlignment::Centre);
  slogan.height.set_binding(
      [measurer, this] { return natural(measurer, slogan, ui::Orientation::Vertical); });
}

bool OnboardingScreen::body_exists() const {
  // True while either dynamic body has an instance; note_row uses it to pick its cell.
  return name_step.instance() != nullptr || sequence.instance() != nullptr;
}

void OnboardingScreen::place_body(ui::EmptyItem& body) {
  // For a step body: x is the panel padding, and y and height come from the body cell. That is the
  // fourth cell only while a body exists; without one, the index holds the note.
  body.x.set(kPanelPadding);
  body.y.set_binding([this] { return panel_rows.get().cell(kBodyRow).position; });
  body.width.set_binding([this] { return inner_width.get(); });
  body.height.set_binding([this] { return panel_rows.get().cell(kBodyRow).size; });
}

void OnboardingScreen::init_panel() {
  panel.x.set_binding([this] {
    // Centred in the window: at 1280 wide, x = (1280 - 488) / 2 = 396.
    return static_cast<float>((static_cast<double>(width.get()) - panel_width.get()) / 2);
  });
  panel.y.set_binding([this] { return (height.get() - kPanelHeight) / 2; });
  panel.width.set_binding([this] { return panel_width.get(); });
  panel.height.set_constant(kPanelHeight);
  panel.background.set_constant(theme::onboarding::kPanelFill);
  panel.border_width.set_constant(theme::kBorderWidth);
  panel.border_color.set_constant(theme::onboarding::kPanelBorder);
  panel.border_radius.set_constant(26);

  // Fixed rows fill the column from the top; the name step takes what they leave.
  panel_rows.set_binding([this] {
    // Cells follow PanelRow order, so cell(kBodyRow) is the body when one is pushed, with its own
    // vertical limits (192 fixed for the sequence). The note always comes last, packed inside 32
    // padding with 14 between cells.
    std::vector<ui::SizeLimits> cells{ui::fixed_limits(kHeaderHeight),
                                      ui::fixed_limits(kTitleHeight),
                                      ui::fixed_limits(kSubtitleHeight)};
    // The name step is checked first; only without it is the sequence asked for its limits.
    if (const auto step = name_step.instance()) {
      cells.push_back(step->size_limits(ui::Orientation::Vertical));
    } else if (const auto intro = sequence.instance()) {
      cells.push_back(intro->size_limits(ui::Orientation::Vertical));
    }
    cells.push_back(ui::fixed_limits(kNoteHeight));
    return ui::solve_box(ui::BoxRequest{.length = kPanelHeight,
                                        .spacing = kPanelSpacing,
                                        .padding_start = kPanelPadding,
                                        .padding_end = kPanelPadding,
                                        .cells = cells});
  });
  const auto inner = [this] { return inner_width.get(); };
  // The four fixed rows share the panel's padding and inner width.
  for (ui::ItemGeometry* row :
       {static_cast<ui::ItemGeometry*>(&header_row), static_cast<ui::ItemGeometry*>(&title),
        static_cast<ui::ItemGeometry*>(&subtitle), static_cast<ui::ItemGeometry*>(&note_row)}) {
    row->x.set_constant(kPanelPadding);
    row->width.set_binding(inner);
  }
  header_row.y.set_binding([this] { return panel_rows.get().cell(kHeaderRow).position; });
  header_row.height.set_constant(kHeaderHeight);
  title.y.set_binding([this] { return panel_rows.get().cell(kTitleRow).position; });
  title.height.set_constant(kTitleHeight);
  subtitle.y.set_binding([this] { return panel_rows.get().cell(kSubtitleRow).position; });
  subtitle.height.set_constant(kSubtitleHeight);
  note_row.y.set_binding([this] {
    // The note is cell 4 after a body and cell 3 without one, matching what panel_rows pushed.
    const std::size_t note = body_exists() ? kBodyRow + 1 : kBodyRow;
    return panel_rows.get().cell(note).position;
  });
  note_row.height.set_constant(kNoteHeight);

  // The 60-px tile matches the header height, and the 38-px logo sits 11 in on each side, 11 + 38
  // + 11 = 60. The text column starts at 72, 12 past the tile.
  logo_tile.width.set_constant(kHeaderHeight);
  logo_tile.height.set_constant(kHeaderHeight);
  logo_tile.background.set_constant(theme::onboarding::kLogoFill);
  logo_tile.border_radius.set_constant(18);
  logo.x.set_constant(11);
  logo.y.set_constant(11);
  logo.width.set_constant(38);
  logo.height.set_constant(38);
  logo.source.set_constant(std::string(kLogoSvg));
  header_column.x.set_constant(72);
  header_column.width.set_binding([this] { return inner_width.get() - 72; });
  header_column.height.set_constant(kHeaderHeight);

  key_icon.icon_name.set_constant("key");
  key_icon.image.width.set_constant(16);
  key_icon.image.height.set_constant(16);
  // The note starts 26 in, leaving room for the 16-px key icon.
  note.x.set_constant(26);
  note.width.set_binding([this] { return inner_width.get() - 26; });
  note.height.set_constant(kNoteHeight);
}

void OnboardingScreen::init_texts() {
  const ui::TextMeasurer* measurer = context().measurer;
  // Each step-dependent text below tests this: step 0 gets the first texts, any other step the
  // later ones.
  const auto first_step = [this] { return onboarding_step.get() == 0; };

  kicker.y.set_constant(9);
  kicker.width.set_binding([this] { return header_column.width.get(); });
  kicker.height.set_binding(
      [measurer, this] { return natural(measurer, kicker, ui::Orientation::Vertical); });
  kicker.font_size.set_constant(theme::text_size::kLabel);
  kicker.font_weight.set_constant(600);
  kicker.letter_spacing.set_constant(1.5F);
  kicker.color.set_constant(theme::onboarding::kKicker);
  kicker.text.set_binding([first_step] {
    return std::string(first_step() ? "НАЧАЛО ТВОЕЙ ИСТОРИИ" : "СОЗДАЁМ ТВОЙ QUILLMOOR");
  });

  // The step path follows the kicker's measured height with a 4-px gap, so it moves if the
  // kicker's height changes.
  step_path.y.set_binding([this] { return kicker.y.get() + kicker.height.get() + 4; });
  step_path.width.set_binding([this] { return header_column.width.get(); });
  step_path.height.set_binding(
      [measurer, this] { return natural(measurer, step_path, ui::Orientation::Vertical); });
  step_path.text.set_constant("01 / ИМЯ     ·     02 / ВХОД");
  step_path.font_size.set_constant(theme::text_size::kCaption);
  step_path.color.set_constant(theme::onboarding::kStepPath);

  title.font_size.set_binding([this] {
    // Windows narrower than 680 use the smaller display size.
    return width.get() < 680 ? theme::text_size::kDisplay : theme::text_size::kLargeDisplay;
  });
  title.font_weight.set_constant(700);
  title.color.set_constant(theme::kPrimaryText);
  title.vertical_alignment.set_constant(ui::TextVerticalAlignment::Centre);
  title.text.set_binding([first_step] {
    return std::string(first_step() ? "Как тебя называть?" : "Настраиваем твой профиль");
  });

  subtitle.font_size.set_constant(theme::text_size::kDetail);
  subtitle.color.set_constant(theme::onboarding::kSubtitle);
  subtitle.wrap.set_constant(ui::TextWrap::WordWrap);
  subtitle.text.set_binding([this, first_step] {
    if (first_step()) {
      return std::string(
          "Выбери имя, по которому друзья тебя узнают.\nБез почты, паролей и лишних шагов.");
    }
    // Later steps greet by nickname, so the subtitle rebinds when nickname changes.
    return "Немного цифровой магии — и ты дома, " + nickname.get() + ".";
  });

  note.font_size.set_constant(theme::text_size::kCaption);
  note.color.set_constant(theme::onboarding::kNote);
  note.wrap.set_constant(ui::TextWrap::WordWrap);
  // Adjacent string literals join into one two-line text for each branch; the note swaps with the
  // step.
  note.text.set_binding([first_step] {
    return std::string(first_step() ? "Постоянный ключ аккаунта хранится на этом компьютере.\n"
                                      "Сделай резервную копию в настройках после входа."
                                    : "Перебор чисел — визуальный эффект.\n"
                                      "Настоящий секретный ключ здесь не показывается.");
  });
}

}  // namespace qm::client
