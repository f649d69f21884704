#pragma once
#include <QString>

namespace platform::ui {

// Replaces the clipboard's content with text. False when there is no
// clipboard (no GUI application).
bool SetClipboardText(const QString& text);
// The clipboard's text, empty when there is none.
QString ClipboardText();

}  // namespace platform::ui
