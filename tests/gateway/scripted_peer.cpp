#include "tests/gateway/scripted_peer.h"

namespace velkaro::test {

ScriptedPeer::ScriptedPeer(const std::string& iniPath) : link_(loop_) {
  link_.LoadSettings(iniPath);
  link_.OnValues([this](std::vector<uint8_t>& stream) {
    std::lock_guard lock(answerMutex_);
    stream = answer_;
  });
}

ScriptedPeer::~ScriptedPeer() { link_.Stop(); }

void ScriptedPeer::Answer(std::vector<uint8_t> frame) {
  std::lock_guard lock(answerMutex_);
  answer_ = std::move(frame);
}

std::vector<uint8_t> ScriptedPeer::Request() {
  std::vector<uint8_t> stream;
  link_.RequestValues(stream);
  return stream;
}

}  // namespace velkaro::test
