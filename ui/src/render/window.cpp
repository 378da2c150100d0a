#include "ui/render/window.h"

#include <QAccessible>
#include <QBackingStore>
#include <QBuffer>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPoint>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <span>
#include <thread>
#include <utility>

#include "platform/memory.h"
#include "render/renderer.h"
#include "ui/anim/ticker.h"
#include "ui/input/input_dispatcher.h"
#include "ui/model/refresh.h"
#include "ui/property/event_step.h"
#include "ui/text/qt_text_measurer.h"

namespace qm::ui {
namespace {

// One frame per display refresh while something animates.
constexpr std::chrono::milliseconds kFrameInterval{16};

// On each Qt window of ours: the `Window` it belongs to.
constexpr char kOwnerProperty[] = "qm_ui_window";

KeyboardModifiers to_modifiers(Qt::KeyboardModifiers m) {
  return KeyboardModifiers{.alt = m.testFlag(Qt::AltModifier),
                           .control = m.testFlag(Qt::ControlModifier),
                           .shift = m.testFlag(Qt::ShiftModifier),
                           .meta = m.testFlag(Qt::MetaModifier)};
}

PointerButton to_button(Qt::MouseButton b) {
  switch (b) {
    case Qt::LeftButton:
      return PointerButton::Left;
    case Qt::RightButton:
      return PointerButton::Right;
    case Qt::MiddleButton:
      return PointerButton::Middle;
    default:
      return PointerButton::Other;
  }
}

// The text a key event carries for the tree: special keys as their single characters, and
// letters with Ctrl as the letter itself rather than the control character Qt reports.
std::string key_text(const QKeyEvent& event) {
  switch (event.key()) {
    case Qt::Key_Up:
      return std::string(key::kUp);
    case Qt::Key_Down:
      return std::string(key::kDown);
    case Qt::Key_Left:
      return std::string(key::kLeft);
    case Qt::Key_Right:
      return std::string(key::kRight);
    case Qt::Key_Insert:
      return std::string(key::kInsert);
    case Qt::Key_Home:
      return std::string(key::kHome);
    case Qt::Key_End:
      return std::string(key::kEnd);
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return std::string(key::kReturn);
    case Qt::Key_Escape:
      return std::string(key::kEscape);
    case Qt::Key_Backspace:
      return std::string(key::kBackspace);
    case Qt::Key_Delete:
      return std::string(key::kDelete);
    case Qt::Key_Tab:
    case Qt::Key_Backtab:  // Shift+Tab; the modifiers tell the direction
      return std::string(key::kTab);
    case Qt::Key_Space:
      return " ";
    default:
      break;
  }
  const QString text = event.text();
  const bool control_character =
      text.isEmpty() || text.at(0).unicode() < 0x20 || text.at(0).unicode() == 0x7F;
  // Qt's key code of a letter is the upper-case letter of the active layout, Latin or not.
  const auto code = static_cast<char32_t>(event.key());
  if (control_character && code < 0x110000 && QChar::isLetter(code)) {
    const QString letter = QString::fromUcs4(&code, 1);
    return (event.modifiers().testFlag(Qt::ShiftModifier) ? letter.toUpper() : letter.toLower())
        .toStdString();
  }
  return text.toStdString();
}

Qt::CursorShape to_shape(MouseCursor cursor) {
  switch (cursor) {
    case MouseCursor::Default:
      break;
    case MouseCursor::Pointer:
      return Qt::PointingHandCursor;
    case MouseCursor::Text:
      return Qt::IBeamCursor;
    case MouseCursor::NotAllowed:
      return Qt::ForbiddenCursor;
  }
  return Qt::ArrowCursor;
}

// Qt's measurer shapes text the painter draws; any other has no layouts to share.
detail::SharedShaping shaping_of(const TextMeasurer& measurer) {
  const auto* qt = dynamic_cast<const QtTextMeasurer*>(&measurer);
  if (qt == nullptr) {
    return {};
  }
  return {&qt->shaped_lines(), &qt->shaped_paragraphs()};
}

}  // namespace

class QtWindow;
class PopupQtWindow;

// One open popup's own top-level window, drawn like the main one.
struct PopupSurface {
  PopupSurface(Window::Impl& owner_impl, std::uint64_t popup_id, const ComponentRc& popup_root);
  // Hides the window and cuts it loose; it is deleted once back in the event loop, since
  // the close may come from inside one of its own event handlers.
  ~PopupSurface();
  PopupSurface(const PopupSurface&) = delete;
  PopupSurface& operator=(const PopupSurface&) = delete;

  // Where the popup's root says, relative to the owner window, and as big as the root.
  void place();
  void frame(bool paint_hidden);

  Window::Impl& impl;
  std::uint64_t id;
  ComponentWeak root;
  // The popup's top-left corner in the owner window's coordinates.
  QPoint origin;
  std::unique_ptr<PopupQtWindow> window;
  std::unique_ptr<QBackingStore> store;
  qreal painted_ratio = 0;
  detail::Renderer renderer;
};

struct Window::Impl {
  Impl(WindowServices s, Window& owner_window)
      : services(std::move(s)),
        owner(owner_window),
        renderer(std::string(kDefaultFontFamily), shaping_of(services.measurer),
                 [this] { request_frame(); }),
        input(&services.measurer, services.clipboard) {}

  void request_frame();
  void frame(bool paint_hidden);
  void set_root_size();
  // Gives a window just shown its backing store at its size.
  void prepare_store();
  // Gives every open popup a window and drops those of closed ones.
  void sync_popups();
  // The dispatcher's pointer shape on this window and its popups' ones.
  void show_mouse_cursor();

  WindowServices services;
  Window& owner;
  std::unique_ptr<QtWindow> window;
  std::unique_ptr<QBackingStore> store;
  // Faults in a new store's pages while the window is being mapped; ended before the store is
  // drawn in, resized or gone.
  std::jthread store_population;
  QTimer animation_timer;
  qreal painted_ratio = 0;
  detail::Renderer renderer;
  InputDispatcher input;
  // After `window`, so gone before it: each popup window is the main one's transient child.
  std::vector<std::unique_ptr<PopupSurface>> popup_surfaces;
  ComponentWeak root;
  std::function<Window::CloseAnswer()> close_handler;
  std::function<void()> first_frame_shown;
  std::chrono::steady_clock::time_point created = std::chrono::steady_clock::now();
  bool frame_pending = false;
  std::uint64_t frames = 0;
  QRegion last_repaint;
  HomeThread home;
  // Last, so it goes first: it may still ask the window about its trees.
  std::unique_ptr<WindowAccessibility> accessibility;
};

namespace {

// The backing store of every platform we run on is an image: the frame painted last.
QImage* store_image(QBackingStore& store) {
  QPaintDevice* device = store.paintDevice();
  return device != nullptr && device->devType() == QInternal::Image ? static_cast<QImage*>(device)
                                                                    : nullptr;
}

// Brings a window's backing store up to date with `roots`, painting the changed parts straight
// into it (a new size or pixel ratio repaints it all), and shows the change while the window
// is exposed. The store keeps the last frame, so nothing else holds a copy of the window.
// Answers the repainted area in the window's logical pixels.
QRegion draw(detail::Renderer& renderer, std::span<const ComponentRc> roots, QPoint origin,
             QWindow& window, QBackingStore& store, qreal& painted_ratio) {
  const qreal ratio = window.devicePixelRatio();
  if (store.size() != window.size() || painted_ratio != ratio) {
    store.resize(window.size());
    painted_ratio = ratio;
    renderer.invalidate_all();
  }
  const QRegion dirty = renderer.dirty_region(roots, window.size(), origin);
  if (dirty.isEmpty()) {
    return dirty;
  }
  store.beginPaint(dirty);
  if (QPaintDevice* device = store.paintDevice()) {
    renderer.paint(roots, *device, dirty, static_cast<float>(ratio), origin);
  }
  store.endPaint();
  if (window.isExposed()) {
    store.flush(dirty);
  }
  return dirty;
}

// A copy of the frame a store holds.
QImage stored_frame(QBackingStore& store) {
  store.beginPaint(QRegion());
  const QImage* image = store_image(store);
  QImage frame = image != nullptr ? image->copy() : QImage();
  store.endPaint();
  return frame;
}

}  // namespace

// Feeds a Qt window's pointer, wheel and key events to the owner's dispatcher, with
// positions moved by `origin()` into the owner window's coordinates.
class InputWindow : public QWindow {
 public:
  explicit InputWindow(Window::Impl& impl) : impl_(&impl) {
    setSurfaceType(QSurface::RasterSurface);
  }

  // Input arriving later (the window outlives its popup until deleted) goes nowhere.
  void detach() { impl_ = nullptr; }

 protected:
  [[nodiscard]] virtual QPoint origin() const = 0;
  // After input that may have moved the keyboard focus.
  virtual void focus_may_have_moved() {}

  void mousePressEvent(QMouseEvent* e) override {
    if (impl_ == nullptr) {
      return;
    }
    const QPointF p = e->position() + origin();
    impl_->input.pointer_pressed(static_cast<float>(p.x()), static_cast<float>(p.y()),
                                 to_button(e->button()), to_modifiers(e->modifiers()));
    focus_may_have_moved();
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (impl_ == nullptr) {
      return;
    }
    const QPointF p = e->position() + origin();
    impl_->input.pointer_released(static_cast<float>(p.x()), static_cast<float>(p.y()),
                                  to_button(e->button()), to_modifiers(e->modifiers()));
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (impl_ == nullptr) {
      return;
    }
    const QPointF p = e->position() + origin();
    impl_->input.pointer_moved(static_cast<float>(p.x()), static_cast<float>(p.y()));
  }
  void wheelEvent(QWheelEvent* e) override {
    if (impl_ == nullptr) {
      return;
    }
    // Pixel deltas from touchpads as they come; a wheel notch (120 units) scrolls 40 px.
    QPointF delta = e->pixelDelta();
    if (delta.isNull()) {
      delta = QPointF(e->angleDelta()) / 3.0;
    }
    const QPointF p = e->position() + origin();
    if (impl_->input.wheel(static_cast<float>(p.x()), static_cast<float>(p.y()),
                           static_cast<float>(delta.x()),
                           static_cast<float>(delta.y())) == EventResult::Reject) {
      e->ignore();
    }
  }
  void keyPressEvent(QKeyEvent* e) override {
    if (impl_ == nullptr) {
      return;
    }
    if (impl_->input.key_pressed(KeyEvent{key_text(*e), to_modifiers(e->modifiers())}) ==
        EventResult::Reject) {
      e->ignore();
    }
    focus_may_have_moved();
  }
  void keyReleaseEvent(QKeyEvent* e) override {
    if (impl_ == nullptr) {
      return;
    }
    if (impl_->input.key_released(KeyEvent{key_text(*e), to_modifiers(e->modifiers())}) ==
        EventResult::Reject) {
      e->ignore();
    }
  }

  Window::Impl* impl_;
};

class QtWindow final : public InputWindow {
 public:
  using InputWindow::InputWindow;

  // Qt's application object lists a window for assistive technology only through this; the
  // interface comes from the factory `enable_accessibility` installs (none without it).
  QAccessibleInterface* accessibleRoot() const override {
    return QAccessible::queryAccessibleInterface(const_cast<QtWindow*>(this));
  }

 protected:
  [[nodiscard]] QPoint origin() const override { return {}; }

  bool event(QEvent* event) override {
    switch (event->type()) {
      case QEvent::UpdateRequest:
        impl_->frame(false);
        return true;
      case QEvent::Close:
        if (impl_->close_handler) {
          const Window::CloseAnswer answer = impl_->close_handler();
          if (answer == Window::CloseAnswer::close) break;
          event->ignore();
          if (answer == Window::CloseAnswer::hide) hide();
          return true;
        }
        break;
      case QEvent::Leave:
        impl_->input.pointer_left();
        break;
      case QEvent::InputMethodQuery: {
        // The window is its own focus object: it answers for the focused text input.
        auto* query = static_cast<QInputMethodQueryEvent*>(event);
        const TextInputItem* input = impl_->input.focused_text_input();
        query->setValue(Qt::ImEnabled, input != nullptr);
        if (const std::optional<ItemRect> caret = impl_->input.caret_rect()) {
          query->setValue(Qt::ImCursorRectangle,
                          QRectF(caret->x, caret->y, caret->width, caret->height));
        }
        if (input != nullptr && input->input_type.get_untracked() == InputType::Password) {
          query->setValue(Qt::ImHints,
                          QVariant::fromValue(Qt::ImhHiddenText | Qt::ImhSensitiveData |
                                              Qt::ImhNoPredictiveText));
        }
        query->accept();
        return true;
      }
      case QEvent::InputMethod: {
        auto* composed = static_cast<QInputMethodEvent*>(event);
        (void)impl_->input.input_method(composed->commitString().toStdString(),
                                        composed->preeditString().toStdString());
        composed->accept();
        return true;
      }
      default:
        break;
    }
    return QWindow::event(event);
  }

  void exposeEvent(QExposeEvent*) override {
    if (isExposed()) {
      impl_->renderer.invalidate_all();
      impl_->services.ticker.advance_to(impl_->services.clock());
      impl_->frame(false);
      if (impl_->services.ticker.animating()) {
        impl_->animation_timer.start();
      }
    }
  }

  void resizeEvent(QResizeEvent*) override {
    impl_->set_root_size();
    impl_->renderer.invalidate_all();
    impl_->request_frame();
  }

  // Clicks and keys move the focus between text inputs and other items: the input method
  // asks again whether it has anything to do.
  void focus_may_have_moved() override {
    if (QGuiApplication::focusWindow() == this) {
      QGuiApplication::inputMethod()->update(Qt::ImQueryInput | Qt::ImEnabled | Qt::ImHints |
                                             Qt::ImCursorRectangle);
    }
  }
};

// Qt closes a popup window on a click outside it: that closes the popup in the dispatcher,
// as a click outside it in the main window does.
class PopupQtWindow final : public InputWindow {
 public:
  explicit PopupQtWindow(PopupSurface& surface) : InputWindow(surface.impl), surface_(&surface) {
    setFlags(Qt::Popup | Qt::FramelessWindowHint);
    setTransientParent(surface.impl.window.get());
    setProperty(kOwnerProperty, QVariant::fromValue<void*>(&surface.impl.owner));
  }

  void detach() {
    InputWindow::detach();
    surface_ = nullptr;
    setProperty(kOwnerProperty, QVariant());
  }

 protected:
  [[nodiscard]] QPoint origin() const override {
    return surface_ != nullptr ? surface_->origin : QPoint();
  }

  bool event(QEvent* event) override {
    if (surface_ != nullptr) {
      switch (event->type()) {
        case QEvent::UpdateRequest:
          impl_->frame(false);
          return true;
        case QEvent::Close:
          // Detaches this window on the way.
          impl_->input.close_popup(surface_->id);
          break;
        case QEvent::Leave:
          impl_->input.pointer_left();
          break;
        default:
          break;
      }
    }
    return QWindow::event(event);
  }

  void exposeEvent(QExposeEvent*) override {
    if (surface_ != nullptr && isExposed()) {
      surface_->renderer.invalidate_all();
      impl_->frame(false);
    }
  }

 private:
  PopupSurface* surface_;
};

PopupSurface::PopupSurface(Window::Impl& owner_impl, std::uint64_t popup_id,
                           const ComponentRc& popup_root)
    : impl(owner_impl),
      id(popup_id),
      root(popup_root),
      window(std::make_unique<PopupQtWindow>(*this)),
      store(std::make_unique<QBackingStore>(window.get())),
      renderer(std::string(kDefaultFontFamily), shaping_of(impl.services.measurer),
               [this] { impl.request_frame(); }) {
  place();
  if (impl.window->isVisible()) {
    window->show();
  }
}

PopupSurface::~PopupSurface() {
  store.reset();
  window->hide();
  window->detach();
  window.release()->deleteLater();
}

void PopupSurface::place() {
  const ComponentRc r = root.lock();
  if (!r) {
    return;
  }
  const ItemGeometry& g = item_geometry(r->item_at(0));
  origin = QPointF(g.x.get_untracked(), g.y.get_untracked()).toPoint();
  // A window has at least one pixel on every platform.
  const QSize size(std::max(1, qRound(g.width.get_untracked())),
                   std::max(1, qRound(g.height.get_untracked())));
  const QRect geometry(impl.window->mapToGlobal(origin), size);
  if (window->geometry() != geometry) {
    window->setGeometry(geometry);
  }
}

void PopupSurface::frame(bool paint_hidden) {
  const ComponentRc r = root.lock();
  if (!r) {
    return;
  }
  place();
  if (paint_hidden || window->isExposed()) {
    (void)draw(renderer, std::span(&r, 1), origin, *window, *store, painted_ratio);
  }
}

void Window::Impl::request_frame() {
  home.check();
  if (frame_pending || !window) {
    return;
  }
  frame_pending = true;
  if (window->isExposed()) {
    window->requestUpdate();
  } else {
    // Change trackers and dynamic nodes still run for a hidden window.
    QTimer::singleShot(0, window.get(), [this] { frame(false); });
  }
}

void Window::Impl::set_root_size() {
  if (const ComponentRc r = root.lock(); r && window) {
    ItemGeometry& g = item_geometry(r->item_at(0));
    g.width.set(static_cast<float>(window->width()));
    g.height.set(static_cast<float>(window->height()));
  }
}

void Window::Impl::sync_popups() {
  const std::vector<InputDispatcher::Popup>& open = input.open_popups();
  std::erase_if(popup_surfaces, [&open](const std::unique_ptr<PopupSurface>& surface) {
    return std::none_of(open.begin(), open.end(), [&surface](const InputDispatcher::Popup& p) {
      return p.id == surface->id;
    });
  });
  for (const InputDispatcher::Popup& popup : open) {
    if (std::none_of(popup_surfaces.begin(), popup_surfaces.end(),
                     [&popup](const std::unique_ptr<PopupSurface>& surface) {
                       return surface->id == popup.id;
                     })) {
      popup_surfaces.push_back(std::make_unique<PopupSurface>(*this, popup.id, popup.root));
      popup_surfaces.back()->window->setCursor(to_shape(input.mouse_cursor()));
    }
  }
  request_frame();
}

void Window::Impl::show_mouse_cursor() {
  const QCursor cursor(to_shape(input.mouse_cursor()));
  window->setCursor(cursor);
  for (const std::unique_ptr<PopupSurface>& popup : popup_surfaces) {
    popup->window->setCursor(cursor);
  }
}

void Window::Impl::frame(bool paint_hidden) {
  home.check();
  frame_pending = false;
  ++frames;
  const ComponentRc r = root.lock();
  if (!r) {
    return;
  }
  std::vector<ComponentRc> roots{r};
  for (ComponentRc& popup : input.popups()) {
    roots.push_back(std::move(popup));
  }
  (void)refresh_dynamic_nodes(roots, services.step_queue, [](std::string_view warning) {
    qWarning("%.*s", static_cast<int>(warning.size()), warning.data());
  });
  input.drop_hidden_focus();
  for (const std::unique_ptr<PopupSurface>& popup : popup_surfaces) {
    popup->frame(paint_hidden);
  }
  if (paint_hidden || window->isExposed()) {
    if (store_population.joinable()) {
      store_population.join();
    }
    last_repaint = draw(renderer, std::span(&r, 1), QPoint(), *window, *store, painted_ratio);
    if (first_frame_shown && window->isExposed() && !last_repaint.isEmpty()) {
      // Not from inside the frame: the display gets the frame before the waiting work starts.
      QTimer::singleShot(0, window.get(), std::exchange(first_frame_shown, {}));
    }
  }
  if (accessibility) {
    accessibility->frame_finished();
  }
}

Result<std::shared_ptr<Window>> Window::create(WindowServices services) {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
    return errc::no_gui_application;
  }
  std::shared_ptr<Window> window(new Window(nullptr));
  auto impl = std::make_unique<Impl>(std::move(services), *window);
  Impl& i = *impl;
  i.window = std::make_unique<QtWindow>(i);
  i.window->setProperty(kOwnerProperty, QVariant::fromValue<void*>(window.get()));
  i.store = std::make_unique<QBackingStore>(i.window.get());
  if (!i.services.clock) {
    i.services.clock = [start = i.created] {
      return std::chrono::duration_cast<std::chrono::milliseconds>(
          std::chrono::steady_clock::now() - start);
    };
  }
  i.animation_timer.setInterval(kFrameInterval);
  QObject::connect(&i.animation_timer, &QTimer::timeout,
                   [w = window.get()] { w->advance_animations(); });
  i.services.ticker.set_wake([&i] {
    if (!i.animation_timer.isActive()) {
      i.animation_timer.start();
    }
  });
  i.services.step_queue.set_wake([&i] { i.request_frame(); });
  i.input.on_popups_changed([&i] { i.sync_popups(); });
  i.input.on_mouse_cursor_changed([&i](MouseCursor) { i.show_mouse_cursor(); });
  window->impl_ = std::move(impl);
  return window;
}

Window::Window(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Window::~Window() {
  if (impl_) {
    impl_->accessibility.reset();
    impl_->window->setProperty(kOwnerProperty, QVariant());
    impl_->services.ticker.set_wake({});
    impl_->services.step_queue.set_wake({});
  }
}

void Window::set_root(const ComponentRc& root) {
  impl_->home.check();
  impl_->root = root;
  impl_->input.set_root(root);
  impl_->set_root_size();
  impl_->renderer.invalidate_all();
  impl_->request_frame();
}

// The first frame would otherwise fault in a page of the new store at a time as it paints (a
// window of 1280×800 has a thousand), while the window waits to be mapped anyway.
void Window::Impl::prepare_store() {
  if (store->size() == window->size()) {
    return;
  }
  store->resize(window->size());
  if (const QImage* image = store_image(*store)) {
    const std::span<const std::byte> pixels(reinterpret_cast<const std::byte*>(image->constBits()),
                                            static_cast<std::size_t>(image->sizeInBytes()));
    store_population = std::jthread([pixels] { (void)platform::populate_for_writing(pixels); });
  }
}

void Window::show() {
  impl_->window->show();
  impl_->prepare_store();
}
void Window::hide() { impl_->window->hide(); }

void Window::resize(int width, int height) {
  impl_->window->resize(width, height);
  // Offscreen and hidden windows may not report the resize before the next frame.
  impl_->set_root_size();
  impl_->renderer.invalidate_all();
}

int Window::width() const { return impl_->window->width(); }
int Window::height() const { return impl_->window->height(); }
bool Window::is_visible() const { return impl_->window->isVisible(); }

void Window::on_close_requested(std::function<CloseAnswer()> handler) {
  impl_->close_handler = std::move(handler);
}

void Window::on_first_frame_shown(std::function<void()> handler) {
  impl_->first_frame_shown = std::move(handler);
}

void Window::request_frame() { impl_->request_frame(); }

std::uint64_t Window::frame_count() const { return impl_->frames; }

bool Window::frame_timer_running() const { return impl_->animation_timer.isActive(); }

void Window::advance_animations() {
  impl_->services.ticker.advance_to(impl_->services.clock());
  impl_->frame(false);
  // A window that is not shown draws nothing, so nothing would ever see an animation end:
  // the timer rests until the window is exposed again.
  if (!impl_->services.ticker.animating() || !impl_->window->isExposed()) {
    impl_->animation_timer.stop();
  }
}

ItemRect Window::render_now() {
  impl_->frame(true);
  const QRect r = impl_->last_repaint.boundingRect();
  impl_->last_repaint = QRegion();
  return ItemRect{static_cast<float>(r.x()), static_cast<float>(r.y()),
                  static_cast<float>(r.width()), static_cast<float>(r.height())};
}

QImage Window::snapshot() {
  (void)render_now();
  return stored_frame(*impl_->store);
}

Result<void> Window::save_snapshot(const std::filesystem::path& file) {
  const QImage image = snapshot();
  QByteArray png;
  QBuffer buffer(&png);
  if (image.isNull() || !buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) {
    return errc::snapshot_not_written;
  }
  // Written by hand rather than by QImage::save, which keeps the system's reason for a failure
  // (a missing folder, no permission, a full disk) to itself.
  const auto system_error = [] { return error_code(errno, boost::system::system_category()); };
  std::unique_ptr<std::FILE, decltype(&std::fclose)> out(std::fopen(file.c_str(), "wb"),
                                                         &std::fclose);
  if (!out) return system_error();
  const auto size = static_cast<std::size_t>(png.size());
  if (std::fwrite(png.constData(), 1, size, out.get()) != size) return system_error();
  if (std::fclose(out.release()) != 0) return system_error();
  return {};
}

std::vector<QWindow*> Window::popup_windows() {
  std::vector<QWindow*> windows;
  windows.reserve(impl_->popup_surfaces.size());
  for (const std::unique_ptr<PopupSurface>& popup : impl_->popup_surfaces) {
    windows.push_back(popup->window.get());
  }
  return windows;
}

QImage Window::popup_snapshot(std::size_t index) {
  impl_->frame(true);
  return index < impl_->popup_surfaces.size() ? stored_frame(*impl_->popup_surfaces[index]->store)
                                              : QImage();
}

ComponentRc Window::root() const { return impl_->root.lock(); }

void Window::unregister_items(const Component& component) {
  impl_->home.check();
  impl_->renderer.forget(component);
  for (const std::unique_ptr<PopupSurface>& popup : impl_->popup_surfaces) {
    popup->renderer.forget(component);
  }
  impl_->input.forget(component);
  if (impl_->accessibility) {
    impl_->accessibility->items_unregistered(component);
  }
}

bool Window::has_paint_records_of(const ComponentWeak& component) const {
  return impl_->renderer.has_records_of(component) ||
         std::any_of(impl_->popup_surfaces.begin(), impl_->popup_surfaces.end(),
                     [&](const std::unique_ptr<PopupSurface>& popup) {
                       return popup->renderer.has_records_of(component);
                     });
}

void Window::set_accessibility(std::unique_ptr<WindowAccessibility> accessibility) {
  impl_->accessibility = std::move(accessibility);
}

WindowAccessibility* Window::accessibility() const { return impl_->accessibility.get(); }

Window* Window::from_qt(const QWindow* qt) {
  return qt != nullptr ? static_cast<Window*>(qt->property(kOwnerProperty).value<void*>())
                       : nullptr;
}

ComponentRc Window::root_shown_in(const QWindow& qt) const {
  if (&qt == impl_->window.get()) {
    return impl_->root.lock();
  }
  for (const std::unique_ptr<PopupSurface>& popup : impl_->popup_surfaces) {
    if (popup->window.get() == &qt) {
      return popup->root.lock();
    }
  }
  return nullptr;
}

QWindow* Window::qt_window_showing(const Component& root) const {
  if (impl_->root.lock().get() == &root) {
    return impl_->window.get();
  }
  for (const std::unique_ptr<PopupSurface>& popup : impl_->popup_surfaces) {
    if (popup->root.lock().get() == &root) {
      return popup->window.get();
    }
  }
  return nullptr;
}
InputDispatcher& Window::input() { return impl_->input; }
QWindow& Window::qt_window() { return *impl_->window; }

}  // namespace qm::ui
