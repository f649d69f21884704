#pragma once
// Numbered timers of one window: starting an id that runs already replaces
// it, and every expiry is reported with its id on the window's thread.
#include <QObject>

#include <map>
#include <memory>

class QTimer;

namespace platform::ui {

class WindowTimers : public QObject {
  Q_OBJECT
 public:
  explicit WindowTimers(QObject* parent = nullptr);
  ~WindowTimers() override;

  // Starts timer id with the period; a running timer with that id starts
  // over with the new period.
  void Start(int id, int periodMs);
  void Stop(int id);
  void StopAll();
  bool IsRunning(int id) const;
  // The period of a running timer, -1 when it is not running.
  int PeriodMs(int id) const;

 signals:
  void Expired(int id);

 private:
  std::map<int, std::unique_ptr<QTimer>> timers_;
};

}  // namespace platform::ui
