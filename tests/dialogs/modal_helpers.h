#pragma once
// Helpers for tests whose dialogs run modal loops: act on the modal widget
// that comes up next, from inside its own event loop.
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace dialogs_test {

// Calls action once a modal widget of type T is the active modal widget,
// polling from the event loop; gives up silently after 10 s.
template <class T>
void WhenModal(std::function<void(T&)> action) {
  auto* timer = new QTimer(qApp);
  QElapsedTimer clock;
  clock.start();
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, clock, action] {
    T* modal = qobject_cast<T*>(QApplication::activeModalWidget());
    if (modal == nullptr && clock.elapsed() < 10000) return;
    timer->stop();
    timer->deleteLater();
    if (modal != nullptr) action(*modal);
  });
  timer->start();
}

// What the message box that came up showed.
struct MessageBoxSeen {
  bool shown = false;
  QString text;
  QString caption;
};

// Answers the next message box with its default button and records it.
inline std::shared_ptr<MessageBoxSeen> AnswerNextMessageBox() {
  auto seen = std::make_shared<MessageBoxSeen>();
  WhenModal<QMessageBox>([seen](QMessageBox& box) {
    seen->shown = true;
    seen->text = box.text();
    seen->caption = box.windowTitle();
    box.accept();
  });
  return seen;
}

}  // namespace dialogs_test
