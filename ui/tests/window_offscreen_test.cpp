/*
 * Offscreen tests that drive a real Qt-backed Window and check its output pixel by pixel: painting
 * of rectangles, SVG images, text, clips, gradients and rounded corners; damage rectangles from
 * render_now; PNG saving; translation of Qt mouse and key events; event-step timing; first-frame
 * and close-request hooks; and the animation frame timer. Most tests share WindowFixture, which
 * builds a Scene in a 200×120 window, then change properties on the scene and read back snapshot()
 * or render_now(). Text tests compare against a reference drawn straight with QTextLayout through
 * the same font and layout helpers the painter uses.
 */
#include <gtest/gtest.h>

#include <QColor>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <QWindow>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/testing/temp_folder.h"
#include "text/fonts.h"
#include "ui/anim/animated.h"
#include "ui/anim/ticker.h"
#include "ui/input/clipboard.h"
#include "ui/input/input_dispatcher.h"
#include "ui/input/qt_clipboard.h"
#include "ui/model/component.h"
#include "ui/property/change_tracker.h"
#include "ui/property/event_step.h"
#include "ui/render/window.h"
#include "ui/text/qt_text_measurer.h"

namespace qm::ui {
namespace {

// The pixel checks compare against these colours exactly; kCard's red channel, 0xAC, is also the
// lower bound of the halfway check in the animation test.
constexpr Color kBackground = Color::from_rgb(0x111019);
constexpr Color kCard = Color::from_rgb(0xAC92FF);
constexpr Color kRed = Color::from_rgb(0xFF0000);

// A red square that fills its whole viewBox, so any pixel inside the icon's box reads exactly kRed
// whatever the scale.
constexpr char kRedSquare[] = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24">)"
                              R"(<rect x="0" y="0" width="24" height="24" fill="#ff0000"/></svg>)";

// Fixed geometry in window coordinates: the card covers x 10..89, y 10..49; the label sits 4 px
// inside it at (14, 14), 70×30; the icon covers (120..143, 10..33); the clip covers x 0..49, y
// 80..99, and the 200×200 red spill inside it shows only there. The button has the card's exact
// rectangle, so clicks on the card reach it.
class Scene final : public ComponentOf<Scene> {
 public:
  explicit Scene(ComponentLinks links) : ComponentOf(std::move(links)) {
    root.background.set(kBackground);
    card.x.set(10);
    card.y.set(10);
    card.width.set(80);
    card.height.set(40);
    card.background.set(kCard);
    label.x.set(4);
    label.y.set(4);
    label.width.set(70);
    label.height.set(30);
    label.text.set("Привет 🙂");
    label.font_size.set(14);
    label.color.set(Color::from_rgb(0xFFFFFF));
    icon.x.set(120);
    icon.y.set(10);
    icon.width.set(24);
    icon.height.set(24);
    icon.source.set(kRedSquare);
    clip.x.set(0);
    clip.y.set(80);
    clip.width.set(50);
    clip.height.set(20);
    spill.width.set(200);
    spill.height.set(200);
    spill.background.set(kRed);
    button.x.set(10);
    button.y.set(10);
    button.width.set(80);
    button.height.set(40);
  }

  WindowItem root;
  RectangleItem card;
  TextItem label;
  ImageItem icon;
  ClipItem clip;
  RectangleItem spill;
  TouchAreaItem button;
  FocusScopeItem keys;

  // The label and spill are children, so their positions are relative to the card and the clip;
  // button and keys come after the visible items and paint nothing of their own in these tests.
  static NodeDecl declare_tree() {
    return item<&Scene::root>(item<&Scene::card>(item<&Scene::label>()), item<&Scene::icon>(),
                              item<&Scene::clip>(item<&Scene::spill>()), item<&Scene::button>(),
                              item<&Scene::keys>());
  }
};

// Members are built in declaration order, so queue, ticker, measurer and clipboard must come
// before window, which takes them by reference, and window before context and scene.
struct WindowFixture : ::testing::Test {
  EventStepQueue queue;
  Ticker ticker;
  QtTextMeasurer measurer;
  MemoryClipboard clipboard;
  // Window::create answers a result; a failed creation is reported by the EXPECT, and the
  // dereference that follows is then not valid.
  std::shared_ptr<Window> window = [this] {
    auto made = Window::create(WindowServices{queue, ticker, measurer, &clipboard, {}});
    EXPECT_TRUE(made.has_value());
    return *made;
  }();
  std::shared_ptr<TreeContext> context = [this] {
    auto c = std::make_shared<TreeContext>();
    c->step_queue = &queue;
    c->ticker = &ticker;
    c->measurer = &measurer;
    c->window = window;
    return c;
  }();
  // The scene is created here but only attached to the window in SetUp, after the resize.
  std::shared_ptr<Scene> scene = make_root<Scene>(context);

  void SetUp() override {
    window->resize(200, 120);
    window->set_root(scene);
  }
};

// Copies all four channels, alpha included, so an equality with a Color also requires full
// opacity.
Color pixel(const QImage& image, int x, int y) {
  const QColor c = image.pixelColor(x, y);
  return Color{static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()),
               static_cast<std::uint8_t>(c.blue()), static_cast<std::uint8_t>(c.alpha())};
}

// Each probe falls in exactly one region of Scene: (85, 45) is inside the card but right of and
// below the label (which ends at x 83, y 43); (60, 90) is inside the spill's rectangle but past
// the clip's width of 50; (25, 110) is below the clip's bottom at y 99.
TEST_F(WindowFixture, PaintsRectanglesImagesTextAndClips) {
  const QImage image = window->snapshot();
  ASSERT_EQ(image.size(), QSize(200, 120));
  EXPECT_EQ(pixel(image, 5, 5), kBackground);
  EXPECT_EQ(pixel(image, 85, 45), kCard);
  EXPECT_EQ(pixel(image, 132, 22), kRed);        // the SVG, scaled into its box
  EXPECT_EQ(pixel(image, 25, 90), kRed);         // inside the clip
  EXPECT_EQ(pixel(image, 60, 90), kBackground);  // the same rectangle, clipped away
  EXPECT_EQ(pixel(image, 25, 110), kBackground);

  // Counts pixels in the label's 70×30 box that are not card-coloured; more than 30 means some
  // glyphs were drawn.
  int text_pixels = 0;
  for (int y = 14; y < 44; ++y) {
    for (int x = 14; x < 84; ++x) {
      text_pixels += pixel(image, x, y) != kCard ? 1 : 0;
    }
  }
  EXPECT_GT(text_pixels, 30) << "the label drew nothing";
}

// Texts with colour emoji are drawn once and reused: every change still shows.
TEST_F(WindowFixture, AnEmojiTextFollowsItsColourAndText) {
  // Counts strongly green pixels in the label's box, so only the text's ink counts, not the purple
  // card or the emoji.
  auto green_ink = [this] {
    const QImage image = window->snapshot();
    int count = 0;
    for (int y = 14; y < 44; ++y) {
      for (int x = 14; x < 84; ++x) {
        const Color c = pixel(image, x, y);
        count += c.green > 200 && c.red < 100 && c.blue < 100 ? 1 : 0;
      }
    }
    return count;
  };
  scene->label.text.set("Ww 🙂");
  scene->label.color.set(Color::from_rgb(0x00FF00));
  const int green = green_ink();
  EXPECT_GT(green, 10);
  // Turned blue, no green may remain: kept pixels from the green frame must not be reused.
  scene->label.color.set(Color::from_rgb(0x0000FF));
  EXPECT_EQ(green_ink(), 0);
  scene->label.color.set(Color::from_rgb(0x00FF00));
  // Back to green, the count must equal the first one exactly, since the same text in the same
  // colour is drawn.
  EXPECT_EQ(green_ink(), green);
  scene->label.text.set("W 🙂");
  // One glyph fewer leaves less green ink, which shows the text change was drawn.
  EXPECT_LT(green_ink(), green);
}

// `text` laid out on one line at the labels' 14 px, as the painter lays it out.
std::unique_ptr<QTextLayout> one_line(const std::string& text) {
  auto layout = std::make_unique<QTextLayout>(
      QString::fromStdString(text),
      detail::make_font(TextStyle{.font_size = 14}, kDefaultFontFamily));
  (void)detail::lay_out(*layout, TextStyle{}, -1);
  return layout;
}

// The label's text drawn straight onto the card, as a painter with nothing kept would draw it.
QImage drawn_directly(const std::string& text, QImage::Format format) {
  QImage image(200, 120, format);
  image.fill(QColor(0xAC, 0x92, 0xFF));
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.translate(14, 14);
  painter.setClipRect(QRectF(0, 0, 70, 30));
  painter.setPen(QColor(Qt::white));
  one_line(text)->draw(&painter, QPointF(0, 0));
  return image;
}

// Colour emoji cost a tenth of a millisecond each to draw: their text is drawn once and its
// pixels reused. Its other glyphs look exactly as in a text without emoji, from the first
// frame and from the kept pixels alike.
TEST_F(WindowFixture, AnEmojiTextKeepsThePixelsOfItsOtherGlyphs) {
  const std::string text = "Ww 🙂";
  scene->label.text.set(text);
  const QImage first = window->snapshot();
  // Resizing forces a full repaint, so `again` is drawn from the kept pixels rather than as a
  // first frame.
  window->resize(200, 120);  // everything painted again
  const QImage again = window->snapshot();
  const QImage direct = drawn_directly(text, first.format());

  // Up to the emoji: "Ww " is three characters wide.
  const int emoji_x = 14 + static_cast<int>(one_line(text)->lineAt(0).cursorToX(3));
  int bright = 0;
  int differing = 0;
  int differing_again = 0;
  for (int y = 14; y < 44; ++y) {
    // Every pixel left of the emoji must match the direct drawing exactly, in both the first frame
    // and the repainted one.
    for (int x = 14; x < emoji_x; ++x) {
      bright += direct.pixelColor(x, y).lightness() > 200 ? 1 : 0;
      differing += first.pixel(x, y) != direct.pixel(x, y) ? 1 : 0;
      differing_again += again.pixel(x, y) != direct.pixel(x, y) ? 1 : 0;
    }
  }
  EXPECT_GT(bright, 20) << "the reference drew no text";
  EXPECT_EQ(differing, 0);
  EXPECT_EQ(differing_again, 0);
}

// Two fields holding one long line scrolled to its middle: one scrolls its own text, the other
// is as wide as its text and moved inside a narrower clip, as the composer is.
class ScrolledFields final : public ComponentOf<ScrolledFields> {
 public:
  // The scroll both fields share; the reference draws the whole line shifted left by this much.
  static constexpr float kScroll = 400;

  // Both fields get identical text and style so one reference line serves both; only their
  // placement differs.
  explicit ScrolledFields(ComponentLinks links) : ComponentOf(std::move(links)) {
    root.background.set(kBackground);
    for (TextInputItem* field : {&own, &moved}) {
      field->text.set(long_text());
      field->font_size.set(14);
      field->color.set(Color::from_rgb(0xFFFFFF));
      field->height.set(30);
    }
    own.x.set(10);
    own.y.set(10);
    own.width.set(120);
    own.scroll_x.set(kScroll);
    clip.x.set(10);
    clip.y.set(60);
    clip.width.set(120);
    clip.height.set(30);
    clip.clip.set(true);
    // Shifting the field left by kScroll inside the 120 px clip shows the same stretch of the line
    // as scroll_x does in `own`.
    moved.x.set(-kScroll);
    moved.width.set(4000);
  }

  // Four repeats make the line far longer than 400 + 120 px, with an emoji soon after each
  // repeat's start.
  static std::string long_text() {
    std::string text;
    for (int i = 0; i < 4; ++i) {
      text += "Съешь же ещё этих мягких французских булок, ";
      text += "да выпей чаю 🙂 Sphinx of black quartz. ";
    }
    return text;
  }

  WindowItem root;
  TextInputItem own;
  ClipItem clip;
  TextInputItem moved;

  static NodeDecl declare_tree() {
    return item<&ScrolledFields::root>(item<&ScrolledFields::own>(),
                                       item<&ScrolledFields::clip>(item<&ScrolledFields::moved>()));
  }
};

// Only the glyphs in view of a long scrolled line are drawn: what shows is exactly the whole
// line drawn at its scroll.
TEST_F(WindowFixture, AScrolledLongLineShowsWhatTheWholeLineDrawnThereShows) {
  auto fields = make_root<ScrolledFields>(context);
  window->set_root(fields);
  const QImage shown = window->snapshot();

  QImage direct(shown.size(), shown.format());
  direct.fill(QColor(kBackground.red, kBackground.green, kBackground.blue));
  const auto line = one_line(ScrolledFields::long_text());
  // The line must extend past the visible stretch, otherwise an empty tail would make the
  // comparison too easy.
  ASSERT_GT(line->lineAt(0).naturalTextWidth(), ScrolledFields::kScroll + 240);
  const qreal emoji_x = line->lineAt(0).cursorToX(static_cast<int>(line->text().indexOf("🙂")));
  ASSERT_GT(emoji_x, ScrolledFields::kScroll);
  // The emoji must fall between 400 and 500 in line coordinates, inside the 120 px view, so the
  // test covers a colour emoji being drawn at a scroll.
  ASSERT_LT(emoji_x, ScrolledFields::kScroll + 100) << "the colour emoji is in view";
  QPainter painter(&direct);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QColor(Qt::white));
  // The reference draws the whole line at both field positions, (10, 10) and (10, 60), each
  // clipped to 120×30 like the fields.
  for (const int top : {10, 60}) {
    painter.save();
    painter.translate(10, top);
    painter.setClipRect(QRectF(0, 0, 120, 30));
    line->draw(&painter, QPointF(-ScrolledFields::kScroll, 0));
    painter.restore();
  }
  painter.end();

  int bright = 0;
  int differing = 0;
  for (int y = 0; y < shown.height(); ++y) {
    for (int x = 0; x < shown.width(); ++x) {
      bright += direct.pixelColor(x, y).lightness() > 200 ? 1 : 0;
      differing += shown.pixel(x, y) != direct.pixel(x, y) ? 1 : 0;
    }
  }
  EXPECT_GT(bright, 100) << "the reference drew no text";
  EXPECT_EQ(differing, 0);
}

// A wrapped label measured, as a list row's text is, and drawn from the layout the
// measurement made: each change of what its lines depend on draws it as a window that never
// saw it before draws it.
TEST_F(WindowFixture, AWrappedTextMeasuredAndChangedNeverShowsItsOldLines) {
  // Each case changes one input that the wrapped lines depend on; after it, the label must paint
  // exactly as in a window that has only seen the changed state.
  struct Case {
    const char* what;
    std::function<void(TextItem&)> change;
  };
  const std::vector<Case> cases = {
      {"text", [](TextItem& t) { t.text.set("Пока пока пока пока"); }},
      {"width", [](TextItem& t) { t.width.set(50); }},
      {"font size", [](TextItem& t) { t.font_size.set(12); }},
      {"weight", [](TextItem& t) { t.font_weight.set(700); }},
      {"letter spacing", [](TextItem& t) { t.letter_spacing.set(1); }},
  };
  auto wrapped = [](Scene& s) {
    s.label.text.set("Привет привет привет привет");
    s.label.wrap.set(TextWrap::WordWrap);
  };
  // Measuring through the shared measurer, as a list row does, creates a layout the painter may
  // then reuse; the test checks that this reuse never shows lines from before the change.
  auto measure = [](const QtTextMeasurer& m, TextItem& t) {
    (void)m.wrapped_height(t.style(), t.text.get_untracked(), t.width.get_untracked());
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    wrapped(*scene);
    measure(measurer, scene->label);
    const QImage before = window->snapshot();
    c.change(scene->label);
    // The label is measured again after the change, so a stale layout could only come from the
    // measurement made before it.
    measure(measurer, scene->label);
    const QImage after = window->snapshot();

    // A separate queue, ticker and measurer, so nothing kept by the fixture's measurer can affect
    // the expected image.
    EventStepQueue fresh_queue;
    Ticker fresh_ticker;
    QtTextMeasurer fresh_measurer;
    auto fresh = *Window::create(WindowServices{fresh_queue, fresh_ticker, fresh_measurer, {}, {}});
    auto fresh_context = std::make_shared<TreeContext>();
    fresh_context->step_queue = &fresh_queue;
    fresh_context->measurer = &fresh_measurer;
    fresh_context->window = fresh;
    auto expected = make_root<Scene>(fresh_context);
    wrapped(*expected);
    c.change(expected->label);
    fresh->resize(200, 120);
    fresh->set_root(expected);
    // The change must alter the image, or the equality with the fresh window would prove nothing.
    EXPECT_NE(after, before) << "the change shows nothing";
    EXPECT_EQ(after, fresh->snapshot());

    // Back as it was, for the next case.
    scene = make_root<Scene>(context);
    window->set_root(scene);
  }
}

TEST_F(WindowFixture, RepaintsOnlyWhatChanged) {
  (void)window->render_now();
  EXPECT_EQ(window->render_now(), ItemRect{}) << "nothing changed, nothing is painted";

  // A colour: the card with its label.
  scene->card.background.set(Color::from_rgb(0x00FF00));
  // The card's rectangle covers its label, so a background change repaints (10, 10, 80, 40).
  EXPECT_EQ(window->render_now(), (ItemRect{10, 10, 80, 40}));
  EXPECT_EQ(pixel(window->snapshot(), 50, 45), Color::from_rgb(0x00FF00));

  // Writing the value it already has changes nothing.
  scene->card.background.set(Color::from_rgb(0x00FF00));
  EXPECT_EQ(window->render_now(), ItemRect{});

  // A move: where it was and where it is now.
  scene->icon.x.set(150);
  // Old x 120 and new x 150, each 24 wide: the union runs from 120 to 174, so it is 54 wide.
  EXPECT_EQ(window->render_now(), (ItemRect{120, 10, 54, 24}));
  const QImage moved = window->snapshot();
  EXPECT_EQ(pixel(moved, 125, 20), kBackground);
  EXPECT_EQ(pixel(moved, 160, 20), kRed);

  // A text change repaints the label's area only.
  scene->label.text.set("Пока");
  EXPECT_EQ(window->render_now(), (ItemRect{14, 14, 70, 30}));

  // A colour and a move in one frame: both areas.
  scene->card.background.set(Color::from_rgb(0x0000FF));
  scene->icon.x.set(120);
  // The card (10..90) joined with the icon's old place at 150 and new place at 120 (120..174)
  // gives x 10..174, width 164, and y 10..50, height 40.
  EXPECT_EQ(window->render_now(), (ItemRect{10, 10, 164, 40}));
  EXPECT_EQ(pixel(window->snapshot(), 50, 45), Color::from_rgb(0x0000FF));
}

// A level written fifty times a second into a binding whose text changes only at a threshold:
// the frames it asks for find nothing changed and paint nothing, and the next real change
// still shows.
TEST_F(WindowFixture, AFrameAfterAWriteThatChangedNothingPaintsNothing) {
  Property<float> level{0.2F};
  // The binding's result changes only when level crosses 0.5: at 0.2, 0.3 and 0.25 it stays "off",
  // and at 0.7 it becomes "on".
  scene->label.text.set_binding(
      [&level] { return std::string(level.get() > 0.5F ? "on" : "off"); });
  (void)window->render_now();
  const std::uint64_t frames = window->frame_count();
  // The write still asks for a frame, because the binding must be evaluated again before anyone
  // knows its text is unchanged.
  level.set(0.3F);
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  EXPECT_GT(window->frame_count(), frames) << "the write asked for no frame";
  level.set(0.25F);
  // That frame finds the same text and reports no damage.
  EXPECT_EQ(window->render_now(), ItemRect{});

  level.set(0.7F);
  EXPECT_EQ(window->render_now(), (ItemRect{14, 14, 70, 30}));
  scene->icon.x.set(150);
  EXPECT_EQ(window->render_now(), (ItemRect{120, 10, 54, 24}));
  window->resize(200, 120);
  // A resize damages the whole 200×120 window.
  EXPECT_EQ(window->render_now(), (ItemRect{0, 0, 200, 120}));
}

TEST_F(WindowFixture, ARadialGradientFadesFromTheCentreToItsRadius) {
  scene->label.text.set("");
  scene->card.x.set(50);
  scene->card.y.set(10);
  scene->card.width.set(100);
  scene->card.height.set(100);
  // A red centre stop at 0 and a blue stop at 1, on a card covering 50..149 × 10..109 with its
  // centre at (100, 60).
  scene->card.background.set(
      Brush(RadialGradient{{{Color::from_rgb(0xFF0000), 0}, {Color::from_rgb(0x0000FF), 1}}}));
  const QImage image = window->snapshot();
  // The radius reaches the corners: hypot(100, 100) / 2.
  const double radius = std::hypot(100.0, 100.0) / 2;
  struct Probe {
    const char* name;
    int x;
    int y;
  };
  // The half-radius probe is at x 135: t = hypot(35.5, 0.5) / 70.71 ≈ 0.50, so red ≈ 127 and blue
  // ≈ 128. The edge probe (51, 11) gives t ≈ 68.6 / 70.71 ≈ 0.97, so red ≈ 8 and blue ≈ 247.
  const Probe probes[] = {{"centre", 100, 60},
                          {"half the radius", 100 + static_cast<int>(radius / 2), 60},
                          {"the edge", 51, 11}};
  for (const Probe& p : probes) {
    // The 0.5 offsets measure from the pixel's centre; a tolerance of 6 allows for rounding and
    // antialiasing.
    const double t = std::hypot(p.x + 0.5 - 100, p.y + 0.5 - 60) / radius;
    const Color c = pixel(image, p.x, p.y);
    EXPECT_NEAR(c.red, 255 * (1 - t), 6) << p.name;
    EXPECT_NEAR(c.blue, 255 * t, 6) << p.name;
    EXPECT_EQ(c.green, 0) << p.name;
  }
}

TEST_F(WindowFixture, SavesTheSnapshotAsPng) {
  platform::testing::TempFolder folder;
  // Saving a 200×120 window and loading it back must keep both the size and exact pixel colours.
  ASSERT_TRUE(window->save_snapshot(folder / "window.png").has_value());
  QImage loaded;
  ASSERT_TRUE(loaded.load(QString::fromStdString((folder / "window.png").string()), "PNG"));
  EXPECT_EQ(loaded.size(), QSize(200, 120));
  EXPECT_EQ(pixel(loaded, 85, 45), kCard);

  // The system's reason comes back, so the caller can say why.
  EXPECT_EQ(window->save_snapshot(folder / "missing" / "window.png").error(),
            boost::system::error_code(ENOENT, boost::system::system_category()));
}

// The demo tree at the main window's size, through the PNG file and back.
TEST_F(WindowFixture, AFullSizeSnapshotKeepsRoundedCornersClipsIconsAndText) {
  // A radius of 12 cuts the card's corner pixels (10, 10) and (89, 49) to background, while (11,
  // 30) on the straight left edge stays card-coloured.
  scene->card.border_radius.set(12);
  // At 1280×800 the scene keeps its absolute positions, so the earlier probes still apply and the
  // far corner (1279, 799) is plain background.
  window->resize(1280, 800);
  platform::testing::TempFolder folder;
  ASSERT_TRUE(window->save_snapshot(folder / "demo.png").has_value());
  QImage image;
  ASSERT_TRUE(image.load(QString::fromStdString((folder / "demo.png").string()), "PNG"));
  ASSERT_EQ(image.size(), QSize(1280, 800));
  EXPECT_EQ(pixel(image, 10, 10), kBackground) << "the rounded corner is cut";
  EXPECT_EQ(pixel(image, 89, 49), kBackground);
  EXPECT_EQ(pixel(image, 11, 30), kCard) << "the straight edge is not";
  EXPECT_EQ(pixel(image, 85, 45), kCard);
  EXPECT_EQ(pixel(image, 132, 22), kRed);
  EXPECT_EQ(pixel(image, 25, 90), kRed);
  EXPECT_EQ(pixel(image, 60, 90), kBackground);
  EXPECT_EQ(pixel(image, 1279, 799), kBackground);
  int ink = 0;
  for (int y = 14; y < 44; ++y) {
    for (int x = 14; x < 84; ++x) {
      ink += pixel(image, x, y) != kCard ? 1 : 0;
    }
  }
  EXPECT_GT(ink, 30);
}

TEST_F(WindowFixture, TranslatesQtPointerAndKeyEvents) {
  int clicks = 0;
  // The click at (50, 30) lies inside the button, which shares the card's rectangle.
  scene->button.clicked.set_handler([&] { ++clicks; });
  QWindow& qt = window->qt_window();
  const QPointF at(50, 30);
  QMouseEvent press(QEvent::MouseButtonPress, at, at, qt.mapToGlobal(at), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, at, at, qt.mapToGlobal(at), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QGuiApplication::sendEvent(&qt, &press);
  QGuiApplication::sendEvent(&qt, &release);
  EXPECT_EQ(clicks, 1);

  std::vector<std::pair<std::string, bool>> keys;
  scene->keys.key_pressed.set_handler([&](const KeyEvent& e) {
    keys.emplace_back(e.text, e.modifiers.control);
    return EventResult::Accept;
  });
  // Key events reach only the focused item, so the scene is given focus before any key is sent.
  window->input().set_focus(scene, 5);
  // Qt reports Ctrl+A as a control character; the tree sees the letter.
  QKeyEvent select_all(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, QStringLiteral("\x01"));
  // Up carries no text, so the tree receives it under key::kUp.
  QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
  // A key Qt cannot name still passes its text through unchanged.
  QKeyEvent letter(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("ф"));
  QGuiApplication::sendEvent(&qt, &select_all);
  QGuiApplication::sendEvent(&qt, &up);
  QGuiApplication::sendEvent(&qt, &letter);
  EXPECT_EQ(keys, (std::vector<std::pair<std::string, bool>>{
                      {"a", true}, {std::string(key::kUp), false}, {"ф", false}}));
}

TEST_F(WindowFixture, StepWorkRunsFromTheEventLoopAfterTheEvent) {
  std::vector<std::string> seen;
  // The tracker reads the label's text through the step queue and reports each value it settles
  // on.
  ChangeTracker<std::string> tracker(
      queue, [this] { return scene->label.text.get(); },
      [&](const std::string& text) { seen.push_back(text); });
  // Drains anything already queued, so the later check sees only what the two writes cause.
  QCoreApplication::processEvents();
  scene->label.text.set("один");
  scene->label.text.set("два");
  EXPECT_TRUE(seen.empty()) << "not inside the setter";
  QCoreApplication::processEvents();
  // Both writes land before the loop runs, so the tracker sees only the last value, once.
  EXPECT_EQ(seen, (std::vector<std::string>{"два"}));
}

TEST_F(WindowFixture, WorkWaitingForTheFirstFrameRunsOnceAfterItWasShown) {
  int runs = 0;
  window->on_first_frame_shown([&] { ++runs; });
  (void)window->render_now();
  QCoreApplication::processEvents();
  // A frame rendered while hidden counts as never shown, so the hook must wait.
  EXPECT_EQ(runs, 0) << "a hidden window's frame reaches no display";
  window->show();
  // Two passes of the event loop are given after show, and again after the later frame, so a
  // second run would have had the chance to happen.
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(runs, 1);
  scene->card.background.set(Color::from_rgb(0x00FF00));
  window->request_frame();
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  // The hook runs once only; later frames do not call it again.
  EXPECT_EQ(runs, 1);
}

TEST_F(WindowFixture, ACloseRequestCanHideOrKeepTheWindowInsteadOfClosing) {
  window->show();
  int asked = 0;
  window->on_close_requested([&] {
    ++asked;
    return Window::CloseAnswer::hide;
  });
  // QWindow::close answers false when the window did not close; with hide, the window is also no
  // longer visible.
  EXPECT_FALSE(window->qt_window().close());
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(window->is_visible());
  window->show();
  window->on_close_requested([] { return Window::CloseAnswer::keep_open; });
  EXPECT_FALSE(window->qt_window().close());
  EXPECT_TRUE(window->is_visible());
  window->on_close_requested([] { return Window::CloseAnswer::close; });
  // Only the close answer lets Qt's close go through.
  EXPECT_TRUE(window->qt_window().close());
}

TEST(WindowAnimation, TheFrameTimerRunsOnlyWhileSomethingAnimates) {
  EventStepQueue queue;
  Ticker ticker;
  QtTextMeasurer measurer;
  // The injected clock lets the test set animation time exactly instead of waiting.
  std::chrono::milliseconds now{0};
  auto window =
      *Window::create(WindowServices{queue, ticker, measurer, nullptr, [&] { return now; }});
  auto context = std::make_shared<TreeContext>();
  context->ticker = &ticker;
  context->window = window;
  auto scene = make_root<Scene>(context);
  window->resize(200, 120);
  window->set_root(scene);
  window->show();
  QCoreApplication::processEvents();
  ASSERT_TRUE(window->qt_window().isExposed());
  Property<bool> lit;
  // The background follows `lit` through a 100 ms transition from kCard to kRed.
  set_animated_binding(
      scene->card.background, ticker, [&] { return Brush(lit.get() ? kRed : kCard); },
      Transition{.duration = std::chrono::milliseconds(100)});
  (void)window->render_now();
  // With nothing animating, the timer stays off, so an idle window gets no wake-ups.
  EXPECT_FALSE(window->frame_timer_running());

  lit.set(true);
  (void)window->render_now();  // the change starts the transition
  EXPECT_TRUE(window->frame_timer_running());
  // Halfway through, red must lie strictly between the card's 0xAC and 0xFF.
  now = std::chrono::milliseconds(50);
  window->advance_animations();
  const Color halfway = pixel(window->snapshot(), 50, 45);
  EXPECT_GT(halfway.red, 0xAC);
  EXPECT_LT(halfway.red, 0xFF);
  EXPECT_TRUE(window->frame_timer_running());
  now = std::chrono::milliseconds(100);
  window->advance_animations();
  EXPECT_EQ(pixel(window->snapshot(), 50, 45), kRed);
  // At 100 ms the transition is complete, the pixel is pure kRed, and the timer stops.
  EXPECT_FALSE(window->frame_timer_running()) << "idle: no more wake-ups";

  // Hidden, an animation does not keep the timer going.
  lit.set(false);
  (void)window->render_now();
  EXPECT_TRUE(window->frame_timer_running());
  window->hide();
  QCoreApplication::processEvents();
  window->advance_animations();
  // Once the window is hidden, advancing finds no visible animation worth a frame and the timer
  // stops, even though the transition back to kCard was still running.
  EXPECT_FALSE(window->frame_timer_running());
}

TEST(QtClipboard, RoundTripsText) {
  QtClipboard clipboard;
  // The text set must come back unchanged, including its punctuation.
  clipboard.set_text("quillmoor://invite/abc");
  EXPECT_EQ(clipboard.text(), "quillmoor://invite/abc");
}

}  // namespace
}  // namespace qm::ui
