#pragma once
// A responder that answers a kind of modal request (a message box, a
// dialog, a menu) instead of showing it, while it lives: tests and scripted
// runs use it. Nested responders stack. UI thread only, like the requests.
#include <functional>
#include <utility>

namespace platform::ui {

// Signature: the answer's call signature; Kind: a tag type naming the
// kind of request, so each kind has a responder of its own.
template <class Signature, class Kind>
class ScopedResponder {
 public:
  using Responder = std::function<Signature>;

  explicit ScopedResponder(Responder responder) : previous_(std::exchange(Current(), std::move(responder))) {}
  ~ScopedResponder() { Current() = std::move(previous_); }
  ScopedResponder(const ScopedResponder&) = delete;
  ScopedResponder& operator=(const ScopedResponder&) = delete;

  // The responder in charge now; empty when requests are shown.
  static Responder& Current() {
    static Responder responder;
    return responder;
  }

 private:
  Responder previous_;
};

}  // namespace platform::ui
