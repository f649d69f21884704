#pragma once
// Message boxes and modal results with the numbers the desk's handlers
// compare against (1 OK, 2 Cancel, 6 Yes, 7 No).
#include <QString>

#include <functional>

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
// being shown (tests and scripted runs). Nested responders stack.
class ScopedMessageBoxResponder {
 public:
  using Responder = std::function<int(const MessageBoxRequest&)>;
  explicit ScopedMessageBoxResponder(Responder responder);
  ~ScopedMessageBoxResponder();
  ScopedMessageBoxResponder(const ScopedMessageBoxResponder&) = delete;
  ScopedMessageBoxResponder& operator=(const ScopedMessageBoxResponder&) = delete;

 private:
  Responder previous_;
};

// While alive, every RunModal is answered by the runner instead of running
// the dialog (benchmarks and scripted runs that take a dialog's answer as
// given). Nested runners stack.
class ScopedModalRunner {
 public:
  using Runner = std::function<int(QDialog&)>;
  explicit ScopedModalRunner(Runner runner);
  ~ScopedModalRunner();
  ScopedModalRunner(const ScopedModalRunner&) = delete;
  ScopedModalRunner& operator=(const ScopedModalRunner&) = delete;

 private:
  Runner previous_;
};

}  // namespace platform::ui
