#pragma once
#include <mutex>

namespace platform {

// The re-entrant lock the engine's critical sections use.
using RecursiveLock = std::recursive_mutex;
using LockGuard = std::lock_guard<RecursiveLock>;
using UniqueLock = std::unique_lock<RecursiveLock>;

}  // namespace platform
