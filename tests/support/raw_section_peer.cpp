/*
 * Runs Serve on its own thread. Serve accepts one connection at a time, greets it, reads a SECTION
 * line and one more line, then sends answer_. The destructor sets stop_ and joins the thread.
 */
#include "tests/support/raw_section_peer.h"

#include <utility>

namespace velkaro::test {

using namespace std::chrono_literals;

RawSectionPeer::RawSectionPeer(std::string answer) : answer_(std::move(answer)), thread_([this] { Serve(); }) {}

RawSectionPeer::~RawSectionPeer() {
  stop_ = true;
  thread_.join();
}

void RawSectionPeer::Answer(std::string answer) {
  std::lock_guard lock(mutex_);
  answer_ = std::move(answer);
}

void RawSectionPeer::Serve() {
  while (!stop_) {
    // The 100 ms accept wait bounds how long the destructor waits for the loop to see stop_.
    TcpSocket connection = listener_.Accept(100ms);
    std::string command, section;
    if (!connection.IsOpen() || connection.SendAll("Hello\r\n", kTestWait) != IoOutcome::Ok ||
        connection.ReadLine(command, kTestWait) != IoOutcome::Ok || command != "SECTION" ||
        connection.ReadLine(section, kTestWait) != IoOutcome::Ok) {
      continue;
    }
    // Counted before the answer is sent, whatever the second line holds.
    ++requests_;
    std::lock_guard lock(mutex_);
    static_cast<void>(connection.SendAll(answer_, kTestWait));
  }
}

}  // namespace velkaro::test
