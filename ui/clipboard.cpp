/*
 * Reads and writes plain clipboard text. Both functions first check that the application object is
 * a QGuiApplication, which the clipboard needs; without one, writing gives false and reading an
 * empty string.
 */
#include "ui/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace platform::ui {

bool SetClipboardText(const QString& text) {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return false;
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard == nullptr) return false;
  clipboard->setText(text);
  return true;
}

QString ClipboardText() {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return {};
  QClipboard* clipboard = QGuiApplication::clipboard();
  return clipboard != nullptr ? clipboard->text() : QString();
}

}  // namespace platform::ui
