#include "ui/window_message.h"

#include <QCoreApplication>
#include <QObject>

namespace platform::ui {

QEvent::Type WindowMessageEvent::EventType() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

WindowMessageEvent::WindowMessageEvent(unsigned message, std::intptr_t wParam, std::intptr_t lParam)
    : QEvent(EventType()), message_(message), wParam_(wParam), lParam_(lParam) {}

WindowMessageEvent::~WindowMessageEvent() = default;

WindowMessageEvent* AsWindowMessage(QEvent* event) {
  if (event == nullptr || event->type() != WindowMessageEvent::EventType()) return nullptr;
  return static_cast<WindowMessageEvent*>(event);
}

bool PostWindowMessage(QObject* target, std::unique_ptr<WindowMessageEvent> event) {
  if (target == nullptr || event == nullptr || QCoreApplication::instance() == nullptr) return false;
  // Qt owns the event from here on and deletes it after delivery, or with
  // the receiver's pending events when the receiver goes first.
  QCoreApplication::postEvent(target, event.release());
  return true;
}

}  // namespace platform::ui
