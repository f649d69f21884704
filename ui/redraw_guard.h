#pragma once
#include <QWidget>

namespace platform::ui {

// Switches a widget's redraw off for one scope and back on (to what it was)
// at its end, so a batch of changes is painted once.
class ScopedRedrawOff {
 public:
  explicit ScopedRedrawOff(QWidget& widget) : widget_(widget), wasEnabled_(widget.updatesEnabled()) {
    widget_.setUpdatesEnabled(false);
  }
  ~ScopedRedrawOff() { widget_.setUpdatesEnabled(wasEnabled_); }
  ScopedRedrawOff(const ScopedRedrawOff&) = delete;
  ScopedRedrawOff& operator=(const ScopedRedrawOff&) = delete;

 private:
  QWidget& widget_;
  bool wasEnabled_;
};

}  // namespace platform::ui
