// The count of the simulator's live COM server objects, for the lifetime of a server that COM
// started: such a server ends when its last server object has been released.
//
// Each server object calls Add when made and Remove when destroyed; when the count falls back to
// zero, idleEvent (if any) is set. Any thread may call.
#pragma once

#include <atomic>

namespace velkaro::opcsim::com {

class ComServerObjects {
 public:
  // idleEvent: a Windows event handle, or null for a server that runs until it is stopped.
  explicit ComServerObjects(void* idleEvent) : idleEvent_(idleEvent) {}

  void Add() { ++count_; }
  void Remove();

 private:
  void* const idleEvent_;
  std::atomic<long> count_{0};
};

}  // namespace velkaro::opcsim::com
