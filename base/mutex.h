// Mutex: a std::mutex that Clang's thread-safety analysis knows as a lock, and MutexLock, the
// one way to hold it: for the lifetime of a scope. Fields name the Mutex that guards them with
// GUARDED_BY (base/thread_annotations.h), and the thread-safety build checks every access.
#pragma once

#include <condition_variable>
#include <mutex>

#include "base/thread_annotations.h"

namespace velkaro {

class CAPABILITY("mutex") Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  // Whether no thread holds the mutex at this moment (it is taken and released when free): for
  // checking that a lock is not held where it must not be. Never call it while holding it.
  bool IsFree() EXCLUDES(this) {
    if (!mutex_.try_lock()) return false;
    mutex_.unlock();
    return true;
  }

 private:
  friend class MutexLock;
  friend class ConditionVariable;

  void Lock() ACQUIRE() { mutex_.lock(); }
  void Unlock() RELEASE() { mutex_.unlock(); }

  std::mutex mutex_;
};

// Holds mutex exclusively from construction to destruction.
class SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) ACQUIRE(mutex) : mutex_(mutex) { mutex_.Lock(); }
  ~MutexLock() RELEASE() { mutex_.Unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  friend class ConditionVariable;

  Mutex& mutex_;
};

// A condition to wait for while holding a MutexLock. Wait releases the lock's mutex while it
// sleeps and holds it again when it returns; it may return without a notification, so wait in
// a loop that checks the condition.
class ConditionVariable {
 public:
  void Wait(MutexLock& lock) {
    std::unique_lock<std::mutex> native(lock.mutex_.mutex_, std::adopt_lock);
    condition_.wait(native);
    native.release();  // the MutexLock still owns the mutex
  }
  void NotifyOne() { condition_.notify_one(); }
  void NotifyAll() { condition_.notify_all(); }

 private:
  std::condition_variable condition_;
};

}  // namespace velkaro
