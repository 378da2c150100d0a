/*
 * Renders widgets through a real Window and checks its pixels, then checks the about panel's
 * layout numbers with no window at all. The gallery places an icon, a text field, a slider and a
 * combo box under one window item in the dark scheme, opens the combo's popup, and compares
 * snapshots of the main window and of the popup's own window. After that a single property change
 * must repaint only the icon's rectangle. The credits test builds an AboutToolkitPanel from
 * qt_toolkit_credits and follows its logo, text and sizes as the palette's colour scheme and the
 * panel's width change.
 */
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <memory>
#include <string>
#include <vector>

#include "ui/anim/ticker.h"
#include "ui/input/clipboard.h"
#include "ui/input/input_dispatcher.h"
#include "ui/model/component.h"
#include "ui/property/event_step.h"
#include "ui/render/window.h"
#include "ui/text/qt_text_measurer.h"
#include "ui/widgets/about_panel.h"
#include "ui/widgets/combo_box.h"
#include "ui/widgets/icon.h"
#include "ui/widgets/qt_credits.h"
#include "ui/widgets/slider.h"
#include "ui/widgets/text_field.h"

namespace qm::ui {
namespace {

class Gallery final : public ComponentOf<Gallery> {
 public:
  using ComponentOf::ComponentOf;
  WindowItem window;
  Icon icon;
  TextField field;
  Slider slider;
  ComboBox combo;

  // Each widget's declare_tree takes the member it lives in and yields that widget's subtree under
  // the window item; only the combo box supplies dynamic parts.
  static NodeDecl declare_tree() {
    return item<&Gallery::window>(
        Icon::declare_tree<&Gallery::icon>(), TextField::declare_tree<&Gallery::field>(),
        Slider::declare_tree<&Gallery::slider>(), ComboBox::declare_tree<&Gallery::combo>());
  }
  static constexpr auto dynamic_parts() { return ComboBox::dynamic_parts<&Gallery::combo>(); }

  // Field, slider and combo are initialised with the gallery before their items are positioned;
  // the icon has no init call and is placed through its image item.
  void init() override {
    window.background.set(Color::from_rgb(0x111019));
    icon.image.x.set(10);
    icon.image.y.set(10);
    icon.image.width.set(48);
    icon.image.height.set(48);
    icon.icon_name.set("settings");
    field.init(*this);
    field.input.x.set(70);
    field.input.y.set(20);
    field.input.width.set(200);
    field.input.height.set(24);
    field.input.font_size.set(13);
    field.input.text.set("Nova");
    slider.init(*this);
    slider.root.x.set(10);
    slider.root.y.set(70);
    slider.root.width.set(220);
    slider.root.height.set(20);
    slider.value.set(50);
    combo.init(*this);
    combo.model.set(std::make_shared<VectorModel<std::string>>(
        std::vector<std::string>{"По умолчанию", "Микрофон USB", "Гарнитура"}));
    combo.root.x.set(10);
    combo.root.y.set(110);
    combo.root.width.set(200);
    combo.root.height.set(32);
  }
};

TEST(WidgetGallery, DrawsTheWidgetsAndAnOpenPopup) {
  EventStepQueue queue;
  Ticker ticker;
  QtTextMeasurer measurer;
  MemoryClipboard clipboard;
  auto window = *Window::create(WindowServices{queue, ticker, measurer, &clipboard, {}});
  auto context = std::make_shared<TreeContext>();
  context->step_queue = &queue;
  context->measurer = &measurer;
  context->clipboard = &clipboard;
  context->window = window;
  context->palette.color_scheme.set(ColorScheme::Dark);
  auto gallery = make_root<Gallery>(context);
  gallery->init();
  window->resize(300, 300);
  window->set_root(gallery);
  gallery->combo.show_popup();
  const QImage image = window->snapshot();
  // The slider's filled part in the accent colour, left of the handle.
  EXPECT_EQ(image.pixelColor(40, 80), QColor(0x00, 0x78, 0xD4));
  // The glyph's lavender strokes.
  int lavender = 0;
  for (int y = 10; y < 58; ++y) {
    for (int x = 10; x < 58; ++x) {
      const QColor c = image.pixelColor(x, y);
      lavender += c.red() > 150 && c.blue() > 180 ? 1 : 0;
    }
  }
  EXPECT_GT(lavender, 40);
  // The popup's frame covers the box and the rows below it, in a window of its own.
  EXPECT_NE(image.pixelColor(205, 200), QColor(0x2C, 0x2C, 0x2C));
  // Popup coordinates are taken from an origin at 10,106 in window terms, four pixels above the
  // combo box's top at 110, so the frame colour is looked for in the popup's own snapshot.
  EXPECT_EQ(window->popup_snapshot(0).pixelColor(205 - 10, 200 - 106), QColor(0x2C, 0x2C, 0x2C));

  // A new name redraws the icon in place, and nothing else.
  gallery->icon.icon_name.set("mic-off");
  // render_now returns the rectangle it repainted, which must equal the icon image's 10,10,48,48
  // geometry from init.
  EXPECT_EQ(window->render_now(), (ItemRect{10, 10, 48, 48}));
  gallery->combo.close_popup();
  EXPECT_TRUE(window->popup_windows().empty());
}

class Credits final : public ComponentOf<Credits> {
 public:
  using ComponentOf::ComponentOf;
  WindowItem window;
  AboutToolkitPanel panel;
  static NodeDecl declare_tree() {
    return item<&Credits::window>(AboutToolkitPanel::declare_tree<&Credits::panel>());
  }
};

TEST(AboutToolkitPanel, SwapsTheLogoWithTheSchemeAndOpensTheAddress) {
  QtTextMeasurer measurer;
  auto context = std::make_shared<TreeContext>();
  context->measurer = &measurer;
  auto credits = make_root<Credits>(context);
  const ToolkitCredits qt = qt_toolkit_credits();
  EXPECT_TRUE(qt.version_line.starts_with("Qt 6."));
  credits->panel.init(*credits, qt);
  AboutToolkitPanel& panel = credits->panel;
  panel.root.width.set(300);

  context->palette.color_scheme.set(ColorScheme::Dark);
  // The logo source follows the context palette's colour scheme even after init, switching between
  // the credits' dark and light images on each change.
  EXPECT_EQ(panel.logo.source.get(), qt.logo_dark);
  context->palette.color_scheme.set(ColorScheme::Light);
  EXPECT_EQ(panel.logo.source.get(), qt.logo_light);
  EXPECT_EQ(panel.text.text.get(), qt.version_line + "\n" + qt.web_address);
  EXPECT_EQ(panel.text.color.get(), Brush(Color::from_argb(0xE6000000)));

  // At width 300 the logo spans 276, leaving 12 on each side; the text sits 12 from the top, plus
  // the logo's height at its 212:97 ratio, plus an 8 px gap.
  EXPECT_FLOAT_EQ(panel.logo.width.get(), 276);
  EXPECT_FLOAT_EQ(panel.text.y.get(), 12 + 276 * 97.0F / 212 + 8);
  EXPECT_FLOAT_EQ(panel.size_limits(Orientation::Horizontal).preferred, 280);

  // Too narrow for anything: sizes go to nothing or below, without failing.
  panel.root.width.set(20);
  // The logo's width falls to zero or below, while its height stays at 48 instead of following the
  // ratio.
  EXPECT_LE(panel.logo.width.get(), 0);
  EXPECT_FLOAT_EQ(panel.logo.height.get(), 48);

  // Unstyled, a 402 px panel is as tall as its logo makes it; the row style fits 110 px.
  panel.root.width.set(402);
  // The unstyled panel grows with its logo; kAboutPanelRowStyle keeps the same 402 px panel within
  // 110 px, text bottom and a 12 px margin included, with the logo at least 48 tall and still in
  // proportion.
  EXPECT_GT(panel.size_limits(Orientation::Vertical).preferred, 200);
  auto row = make_root<Credits>(context);
  row->panel.init(*row, qt, kAboutPanelRowStyle);
  row->panel.root.width.set(402);
  const AboutToolkitPanel& fitted = row->panel;
  EXPECT_LE(fitted.size_limits(Orientation::Vertical).preferred, 110);
  EXPECT_LE(fitted.text.y.get() + fitted.text.height.get() + 12, 110);
  EXPECT_GE(fitted.logo.height.get(), 48);
  EXPECT_NEAR(fitted.logo.width.get() * 97 / 212, fitted.logo.height.get(), 0.01)
      << "the logo keeps its proportions";

  std::vector<std::string> opened;
  // A click on the touch area reaches open_address's handler, which here only records the address
  // it is given.
  panel.open_address.set_handler([&](const std::string& a) { opened.push_back(a); });
  panel.touch.clicked.call();
  EXPECT_EQ(opened, (std::vector<std::string>{"https://www.qt.io"}));
}

}  // namespace
}  // namespace qm::ui
