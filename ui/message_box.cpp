/*
 * Turns modal requests into the numbers callers compare. A request goes to its scoped responder if
 * one is set; otherwise a real window opens and blocks the caller in exec() until it closes.
 */
#include "ui/message_box.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>

namespace platform::ui {

namespace {

QMessageBox::Icon ToQtIcon(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::Question: return QMessageBox::Question;
    case MessageIcon::Warning: return QMessageBox::Warning;
    case MessageIcon::Error: return QMessageBox::Critical;
    case MessageIcon::Information: return QMessageBox::Information;
    case MessageIcon::None: break;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

int ShowMessageBox(QWidget* parent, const MessageBoxRequest& request) {
  // An empty std::function tests false, so the box is shown. A responder's number is passed on
  // without a check against the buttons.
  if (const auto& responder = ScopedMessageBoxResponder::Current()) return responder(request);

  QMessageBox box(ToQtIcon(request.icon), request.caption, request.text, QMessageBox::NoButton, parent);
  if (request.buttons == MessageButtons::YesNo) {
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::No);
  } else {
    box.setStandardButtons(QMessageBox::Ok);
  }
  const int pressed = box.exec();
  // An Ok box gives kIdOk however it was closed, so Escape never falls through to kIdNo.
  if (request.buttons == MessageButtons::Ok) return kIdOk;
  return pressed == QMessageBox::Yes ? kIdYes : kIdNo;
}

void Beep() { QApplication::beep(); }

int RunModal(QDialog& dialog) {
  if (const auto& responder = ScopedModalResponder::Current()) return responder(dialog);
  return dialog.exec() == QDialog::Accepted ? kIdOk : kIdCancel;
}

}  // namespace platform::ui
