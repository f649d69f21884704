/*
 * Each picture starts as a transparent square and is painted over with QPainter. ApplicationIcon
 * gathers one tile drawn at six sizes, and AboutPicture asks that icon for a single size. The
 * green and red lights share one drawing routine and differ only in base colour, while the blank
 * light is the bare square.
 */
#include "desk/desk_icons.h"

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace desk {
namespace {

QPixmap Transparent(int size) {
  QPixmap pixmap(size, size);
  // A new QPixmap holds uninitialised pixels; the fill makes the background clear.
  pixmap.fill(Qt::transparent);
  return pixmap;
}

QPixmap ApplicationPixmap(int size) {
  QPixmap pixmap = Transparent(size);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  // The tile is laid out on a grid of 32 units. At size 48 a unit is 1.5 pixels: the line starts
  // at (6, 36) and the letter's pixel size is 33.
  const qreal unit = size / 32.0;
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(16, 42, 92));
  painter.drawRoundedRect(QRectF(0, 0, size, size), 5 * unit, 5 * unit);

  // A rising price line behind the letter.
  QPainterPath line;
  line.moveTo(4 * unit, 24 * unit);
  line.lineTo(11 * unit, 18 * unit);
  line.lineTo(17 * unit, 21 * unit);
  line.lineTo(28 * unit, 8 * unit);
  painter.setPen(QPen(QColor(70, 200, 110), 2.5 * unit, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(line);

  QFont font;
  font.setBold(true);
  font.setPixelSize(static_cast<int>(22 * unit));
  painter.setFont(font);
  painter.setPen(Qt::white);
  painter.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, QStringLiteral("Q"));
  return pixmap;
}

// A round light with a soft highlight.
QPixmap Light(const QColor& colour) {
  QPixmap pixmap = Transparent(kQuoteLightSize);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  QRadialGradient shade(QPointF(6, 5), 9);
  shade.setColorAt(0, colour.lighter(170));
  shade.setColorAt(1, colour.darker(130));
  painter.setBrush(shade);
  painter.setPen(QPen(colour.darker(200), 1));
  // The pen is centred on the outline, so the disc reaches from 1 to 15 and leaves a clear pixel
  // on each side.
  painter.drawEllipse(QRectF(1.5, 1.5, 13, 13));
  return pixmap;
}

}  // namespace

QIcon ApplicationIcon() {
  QIcon icon;
  for (const int size : {16, 32, 48, 64, 96, 128}) icon.addPixmap(ApplicationPixmap(size));
  return icon;
}

QPixmap AboutPicture() { return ApplicationIcon().pixmap(QSize(48, 48)); }

QPixmap GreenLightIcon() { return Light(QColor(0, 170, 40)); }
QPixmap RedLightIcon() { return Light(QColor(210, 20, 20)); }
QPixmap BlankLightIcon() { return Transparent(kQuoteLightSize); }

}  // namespace desk
