/*
 * Runs a PeerLink on its own loop whose VALUES handler copies the latest frame under answerMutex_;
 * Request asks the gateway through that same link.
 */
#include "tests/gateway/scripted_peer.h"

namespace velkaro::test {

ScriptedPeer::ScriptedPeer(const std::string& iniPath) : link_(loop_) {
  link_.LoadSettings(iniPath);
  link_.OnValues([this](ByteBuffer& stream) {
    std::lock_guard lock(answerMutex_);
    // A copy, not a move, so every later request gets the same frame.
    stream = answer_;
  });
}

ScriptedPeer::~ScriptedPeer() { link_.Stop(); }

void ScriptedPeer::Answer(ByteBuffer frame) {
  std::lock_guard lock(answerMutex_);
  answer_ = std::move(frame);
}

ByteBuffer ScriptedPeer::Request() {
  ByteBuffer stream;
  link_.RequestValues(stream);
  return stream;
}

}  // namespace velkaro::test
