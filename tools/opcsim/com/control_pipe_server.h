// The serving side of the control pipe (control_pipe.h) of the simulator's COM server form: runs
// the control commands on the engine.
//
// A thread of its own takes one connection at a time: it reads the request line (bounded by
// kRequestWait), parses it as a command line (sim_command_line.h) and answers. set, quality, get,
// dump and fail act on the engine; stop answers and then sets stopEvent, keeping the connection
// open until this object is destroyed; watch answers "watching PROGID" and keeps the connection,
// to which every later change and client write is written from the thread that made it. The pipe
// is made with FILE_FLAG_FIRST_PIPE_INSTANCE, so a second process serving the same ProgID gets no
// control channel (started() is false) and serves COM clients only.
//
// Destroying the object stops the thread (joined), ends the watch connections and the stopping
// one. The engine and stopEvent must outlive the object.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/mutex.h"
#include "tools/opcsim/com/control_pipe.h"
#include "tools/opcsim/sim_engine.h"

namespace velkaro::opcsim::com {

class ControlPipeServer {
 public:
  static constexpr std::chrono::seconds kRequestWait{5};

  ControlPipeServer(SimEngine& engine, std::string progIdUtf8, PipeHandle stopEvent);
  ~ControlPipeServer();
  ControlPipeServer(const ControlPipeServer&) = delete;
  ControlPipeServer& operator=(const ControlPipeServer&) = delete;

  bool started() const { return thread_.joinable(); }

 private:
  PipeHandle NewInstance(bool first) const;
  void Run(PipeHandle firstInstance);
  void Serve(std::unique_ptr<ControlPipe> connection);
  void WriteToWatchers(const std::string& line) EXCLUDES(watchMutex_);

  SimEngine& engine_;
  const std::string progId_;
  const PipeHandle stopEvent_;
  const PipeHandle quitEvent_;
  uint32_t watcherId_ = 0;
  Mutex watchMutex_;
  std::vector<std::unique_ptr<ControlPipe>> watchers_ GUARDED_BY(watchMutex_);
  std::unique_ptr<ControlPipe> stopping_;  // touched by the thread only, then joined
  std::thread thread_;
};

}  // namespace velkaro::opcsim::com
