#pragma once
// The executor link's way into its owner, the order manager. The link's
// threads enter the manager only through the gate; once it is closed no
// thread enters any more, and the link can wait until every thread that is
// inside has left, so nothing runs on a manager that is going away.
#include <condition_variable>
#include <mutex>

#include "engine/order_manager.h"

class CKXExecutorOrderManagerImpl;

namespace links {

class OwnerGate {
 public:
  void Open(CKXExecutorOrderManager* owner) {
    std::lock_guard lock(mutex_);
    owner_ = owner;
  }
  // No thread enters after this; those inside go on.
  void Close() {
    std::lock_guard lock(mutex_);
    owner_ = nullptr;
  }
  bool IsOpen() const {
    std::lock_guard lock(mutex_);
    return owner_ != nullptr;
  }
  // Blocks until no thread is inside.
  void WaitIdle() const {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return inside_ == 0; });
  }

  // Runs work(CKXExecutorOrderManagerImpl&) with the owner; false (and
  // nothing run) when the gate is closed.
  template <typename Work>
  bool With(Work&& work) {
    CKXExecutorOrderManagerImpl* manager = nullptr;
    {
      std::lock_guard lock(mutex_);
      if (owner_ == nullptr) return false;
      manager = owner_->Impl();
      ++inside_;
    }
    const Leave leave(*this);
    work(*manager);
    return true;
  }

 private:
  class Leave {
   public:
    explicit Leave(OwnerGate& gate) : gate_(gate) {}
    ~Leave() {
      std::lock_guard lock(gate_.mutex_);
      if (--gate_.inside_ == 0) gate_.idle_.notify_all();
    }
    Leave(const Leave&) = delete;
    Leave& operator=(const Leave&) = delete;

   private:
    OwnerGate& gate_;
  };

  mutable std::mutex mutex_;
  mutable std::condition_variable idle_;
  CKXExecutorOrderManager* owner_ = nullptr;
  int inside_ = 0;
};

}  // namespace links
