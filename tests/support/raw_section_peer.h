// A peer on a raw listener that greets every connection and answers every SECTION request with
// the bytes it is given, whatever they are, and counts the requests it answered; serves on its
// own thread until destroyed.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "tests/support/raw_tcp.h"

namespace velkaro::test {

class RawSectionPeer {
 public:
  explicit RawSectionPeer(std::string answer);
  ~RawSectionPeer();
  RawSectionPeer(const RawSectionPeer&) = delete;
  RawSectionPeer& operator=(const RawSectionPeer&) = delete;

  uint16_t Port() const { return listener_.Port(); }
  int Requests() const { return requests_; }
  void Answer(std::string answer);

 private:
  void Serve();

  RawListener listener_;
  std::mutex mutex_;
  std::string answer_;  // guarded by mutex_
  std::atomic<int> requests_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;  // last: started once everything it uses exists
};

}  // namespace velkaro::test
