// The simulated OPC server's COM form (velkaro-opcsim.exe) as the COM client's tests use it.
//
// RegisterOnce registers the proxy/stub DLL of the OPC interfaces, unless their marshalling is
// registered already (on a Windows host by the OPC Foundation's core components, which must stay),
// and the ProgID: for this user on Windows, for all users under Wine, whose COM reads only the
// machine's classes. Start runs "velkaro-opcsim.exe serve PROGID" and returns once its control
// pipe answers, which the server opens only after its class object is registered, so the next
// CoCreateInstance reaches this process. Control runs a control command (set, get, quality,
// fail, ...) over the pipe. Kill ends the process at once, as a crash would. Stop ends it in order
// (the stop command, which revokes its class object), killing it only when it does not end in
// time; the destructor stops a process still running. Used by one test thread.
//
// ClassUse::Multiple is how real servers register: one process for every client. Tests that kill
// the server and connect again use ClassUse::Single (serve --single-use, registered so that COM
// starts its servers so as well): Wine 8 hands a killed multi-use server's registration to the
// next client instead of starting a new server, even after another server registered the class.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "base/status.h"

namespace velkaro::opc::com {

struct ControlOutcome {
  int status = -1;  // the command's exit status (tools/opcsim/sim_command_line.h)
  std::string out;
  std::string err;
};

enum class ClassUse { Multiple, Single };

class SimComServer {
 public:
  static constexpr std::chrono::seconds kStartWait{20};

  explicit SimComServer(std::string progId, ClassUse use = ClassUse::Multiple) : progId_(std::move(progId)), use_(use) {}
  ~SimComServer();
  SimComServer(const SimComServer&) = delete;
  SimComServer& operator=(const SimComServer&) = delete;

  static Status RegisterOnce(const std::string& progId, ClassUse use = ClassUse::Multiple);

  // Fails, saying why, when the process cannot be started, ends before it serves, or does not open
  // its control pipe within kStartWait.
  Status Start();
  void Kill();
  void Stop();
  ControlOutcome Control(std::vector<std::string> args) const;

  // The process ID of the started simulator; 0 when none runs.
  unsigned long processId() const;

  // The process IDs of every running velkaro-opcsim.exe, this one's and those COM started.
  static std::vector<unsigned long> RunningSimulators();
  // Ends the simulators COM started (every one but this object's), as a test's cleanup.
  void KillOthers() const;

  const std::string& progId() const { return progId_; }

 private:
  const std::string progId_;
  const ClassUse use_;
  void* process_ = nullptr;
};

}  // namespace velkaro::opc::com
