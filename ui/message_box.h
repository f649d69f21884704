#pragma once
// Message boxes and modal results with the numbers the desk's handlers
// compare against (1 OK, 2 Cancel, 6 Yes, 7 No).
#include <QString>

#include <functional>

#include "ui/scoped_responder.h"

class QDialog;
class QWidget;

namespace platform::ui {

inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdYes = 6;
inline constexpr int kIdNo = 7;

enum class MessageButtons { Ok, YesNo };
enum class MessageIcon { None, Question, Warning, Error, Information };

struct MessageBoxRequest {
  QString text;
  QString caption;
  MessageButtons buttons = MessageButtons::Ok;
  MessageIcon icon = MessageIcon::None;
};

// Shows a modal message box and returns the button pressed: kIdOk, kIdYes
// or kIdNo (closing a Yes/No box without an answer gives kIdNo).
int ShowMessageBox(QWidget* parent, const MessageBoxRequest& request);

inline int ShowMessageBox(QWidget* parent, const QString& text, const QString& caption,
                          MessageButtons buttons = MessageButtons::Ok, MessageIcon icon = MessageIcon::None) {
  return ShowMessageBox(parent, MessageBoxRequest{text, caption, buttons, icon});
}

// The error beep.
void Beep();

// Runs a dialog modally: kIdOk when it was accepted, kIdCancel otherwise.
int RunModal(QDialog& dialog);

// While alive, every message box is answered by the responder instead of
// being shown (tests and scripted runs).
using ScopedMessageBoxResponder = ScopedResponder<int(const MessageBoxRequest&), struct MessageBoxRequestKind>;

// While alive, every dialog run through RunModal is handed to the
// responder instead of running its own loop; the responder fills or reads
// the dialog and returns its result (kIdOk or kIdCancel).
using ScopedModalResponder = ScopedResponder<int(QDialog&), struct ModalDialogKind>;

}  // namespace platform::ui
