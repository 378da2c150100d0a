/*
 * Builds a multi-size icon from the embedded SVG logo: one renderer parses it once, and each size
 * gets its own image with the logo scaled to fill it.
 */
#include "client/ui/window/logo.h"

#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace qm::client {

QIcon logo_icon() {
  QSvgRenderer renderer(QByteArray(kLogoSvg.data(), static_cast<qsizetype>(kLogoSvg.size())));
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64}) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A fresh QImage holds undefined pixels; clearing keeps the rounded tile's corners
    // transparent.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    painter.end();
    icon.addPixmap(QPixmap::fromImage(image));
  }
  return icon;
}

}  // namespace qm::client
