// The floor a start is measured against: a Qt window of the client's size that paints one
// colour, and nothing else.
#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>

namespace {

class EmptyWindow final : public QRasterWindow {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(QRect(QPoint(), size()), QColor(0x11, 0x10, 0x19));
  }
};

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication application(argc, argv);
  EmptyWindow window;
  window.resize(1280, 800);
  window.show();
  return QGuiApplication::exec();
}
