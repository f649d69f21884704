#pragma once
// Window messages of the desk: a message number, two numbers and an owned
// payload, posted to a QObject (the window) as an event and delivered on the
// thread that object lives in. The event owns its payload: a handler may take
// it, and whatever is left is freed with the event, also when nobody handles
// it (the receiver is destroyed first, the kind is dropped, the program is
// shutting down).
#include <QEvent>

#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

class QObject;

namespace platform::ui {

// The first message number of the program's own messages.
inline constexpr unsigned kWmUser = 0x400;

class WindowMessageEvent final : public QEvent {
 public:
  // The one event type every window message uses, registered once.
  static QEvent::Type EventType();

  WindowMessageEvent(unsigned message, std::intptr_t wParam, std::intptr_t lParam);
  template <class T>
  WindowMessageEvent(unsigned message, std::intptr_t wParam, std::intptr_t lParam, T payload)
      : WindowMessageEvent(message, wParam, lParam) {
    payload_ = std::make_unique<Holder<std::decay_t<T>>>(std::move(payload));
  }
  ~WindowMessageEvent() override;

  unsigned Message() const { return message_; }
  std::intptr_t WParam() const { return wParam_; }
  std::intptr_t LParam() const { return lParam_; }
  bool HasPayload() const { return payload_ != nullptr; }

  // The payload when it is a T, else null. The event keeps owning it.
  template <class T>
  T* Payload() {
    auto* holder = dynamic_cast<Holder<T>*>(payload_.get());
    return holder != nullptr ? &holder->value : nullptr;
  }

  // Moves a T payload out into the handler's hands; null (and the payload
  // kept) when the payload is not a T.
  template <class T>
  std::unique_ptr<T> TakePayload() {
    T* value = Payload<T>();
    if (value == nullptr) return nullptr;
    auto taken = std::make_unique<T>(std::move(*value));
    payload_.reset();
    return taken;
  }

 private:
  struct HolderBase {
    virtual ~HolderBase() = default;
  };
  template <class T>
  struct Holder final : HolderBase {
    explicit Holder(T v) : value(std::move(v)) {}
    T value;
  };

  unsigned message_;
  std::intptr_t wParam_;
  std::intptr_t lParam_;
  std::unique_ptr<HolderBase> payload_;
};

// The window message carried by an event, or null for any other event.
WindowMessageEvent* AsWindowMessage(QEvent* event);

// Posts a window message to target from any thread and returns at once.
// False (and the event with its payload freed) when there is no target or
// no application object to deliver it.
bool PostWindowMessage(QObject* target, std::unique_ptr<WindowMessageEvent> event);

inline bool PostWindowMessage(QObject* target, unsigned message, std::intptr_t wParam = 0,
                              std::intptr_t lParam = 0) {
  return PostWindowMessage(target, std::make_unique<WindowMessageEvent>(message, wParam, lParam));
}

template <class T>
bool PostWindowMessage(QObject* target, unsigned message, std::intptr_t wParam, std::intptr_t lParam,
                       T payload) {
  return PostWindowMessage(
      target, std::make_unique<WindowMessageEvent>(message, wParam, lParam, std::move(payload)));
}

}  // namespace platform::ui
