#pragma once
#include <QFontMetrics>
#include <QString>

namespace controls {

// The longest texts the lists shorten.
inline constexpr int kMaxElidedLength = 259;

// A cell text as drawn in width pixels: unchanged when it fits, else its
// longest beginning (of at most 259 characters) that fits followed by
// "...", shortened one character at a time from the end.
QString ElideCellText(const QString& text, const QFontMetrics& metrics, int width);

}  // namespace controls
