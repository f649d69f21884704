/*
 * Shortens a cell's text by measuring ever shorter beginnings with the dots attached.
 */
#include "controls/cell_elision.h"

namespace controls {

QString ElideCellText(const QString& text, const QFontMetrics& metrics, int width) {
  if (metrics.horizontalAdvance(text) <= width) return text;
  static const QString kEllipsis = QStringLiteral("...");
  QString shortened = text.left(kMaxElidedLength);
  while (!shortened.isEmpty() && metrics.horizontalAdvance(shortened + kEllipsis) > width) shortened.chop(1);
  // If not even one character fits, the dots alone are returned, whatever their width.
  return shortened + kEllipsis;
}

}  // namespace controls
