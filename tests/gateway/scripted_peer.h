// A stand-in for the peer gateway in tests of one gateway: a real peer link on loopback whose
// answer to the gateway's VALUES requests is a frame the test made, and through which the test
// fetches the frames the gateway builds, as the peer would.
//
// Threads: Answer may be called from any thread; the frame is handed to the link's server
// threads under a mutex. Everything else runs on the test's thread.
// Lifetime: the peer link stops (joining its server threads) before the answer goes.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "link/peer_link.h"
#include "link/value_frame.h"
#include "tests/support/manual_event_loop.h"
#include "tests/support/value_frames.h"

namespace velkaro::test {

class ScriptedPeer {
 public:
  // iniPath holds the peer's TCP/IP section (and any channel sections it serves).
  explicit ScriptedPeer(const std::string& iniPath);
  ~ScriptedPeer();
  ScriptedPeer(const ScriptedPeer&) = delete;
  ScriptedPeer& operator=(const ScriptedPeer&) = delete;

  // Listens (and probes once, which fails while the gateway does not listen yet).
  void Start() { link_.Start(); }
  // Stops listening: the gateway's requests then fail with a socket error.
  void Stop() { link_.Stop(); }
  // The frame every following VALUES request receives; an empty frame until the first call.
  void Answer(ByteBuffer frame);
  // One VALUES request to the gateway; the answer it built.
  ByteBuffer Request();

 private:
  ManualEventLoop loop_;
  std::mutex answerMutex_;
  ByteBuffer answer_;  // guarded by answerMutex_
  PeerLink link_;                // last: stopped first, while the answer still lives
};

}  // namespace velkaro::test
