#include "ui/message_box.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>

#include <utility>

namespace platform::ui {

namespace {

// UI thread only, like the boxes themselves.
ScopedMessageBoxResponder::Responder& CurrentResponder() {
  static ScopedMessageBoxResponder::Responder responder;
  return responder;
}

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
  if (CurrentResponder()) return CurrentResponder()(request);

  QMessageBox box(ToQtIcon(request.icon), request.caption, request.text, QMessageBox::NoButton, parent);
  if (request.buttons == MessageButtons::YesNo) {
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::No);
  } else {
    box.setStandardButtons(QMessageBox::Ok);
  }
  const int pressed = box.exec();
  if (request.buttons == MessageButtons::Ok) return kIdOk;
  return pressed == QMessageBox::Yes ? kIdYes : kIdNo;
}

void Beep() { QApplication::beep(); }

namespace {
ScopedModalRunner::Runner& CurrentModalRunner() {
  static ScopedModalRunner::Runner runner;
  return runner;
}
}  // namespace

int RunModal(QDialog& dialog) {
  if (CurrentModalRunner()) return CurrentModalRunner()(dialog);
  return dialog.exec() == QDialog::Accepted ? kIdOk : kIdCancel;
}

ScopedModalRunner::ScopedModalRunner(Runner runner)
    : previous_(std::exchange(CurrentModalRunner(), std::move(runner))) {}

ScopedModalRunner::~ScopedModalRunner() { CurrentModalRunner() = std::move(previous_); }

ScopedMessageBoxResponder::ScopedMessageBoxResponder(Responder responder)
    : previous_(std::exchange(CurrentResponder(), std::move(responder))) {}

ScopedMessageBoxResponder::~ScopedMessageBoxResponder() { CurrentResponder() = std::move(previous_); }

}  // namespace platform::ui
