// A velkaro-opcsim process serving one ProgID for a test, in a registry directory of its own.
//
// The constructor starts `velkaro-opcsim serve PROGID [extra arguments]` with VELKARO_OPC_DIR set
// to a fresh temporary directory and waits (bounded) until it serves; started() tells whether it
// does. Kill and Start stand for a lost server and its return in the same directory. Control
// runs one control command against the same directory to completion. The process is killed when
// the object goes. One thread uses the object.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "opc/sim/opc_registry.h"
#include "tests/support/child_process.h"
#include "tests/support/command_run.h"
#include "tests/support/temp_dir.h"

namespace velkaro::test {

class OpcsimServer {
 public:
  static constexpr std::chrono::seconds kWait{10};

  OpcsimServer(std::string program, std::string progId, const std::vector<std::string>& extraArgs = {})
      : program_(std::move(program)), progId_(std::move(progId)), serveArgs_{"serve", progId_} {
    serveArgs_.insert(serveArgs_.end(), extraArgs.begin(), extraArgs.end());
    Start();
  }

  bool started() const { return started_; }
  const std::string& progId() const { return progId_; }
  const std::filesystem::path& directory() const { return directory_.path(); }
  std::filesystem::path socketPath() const { return directory_.path() / (progId_ + ".sock"); }
  std::vector<std::string> Environment() const { return {"VELKARO_OPC_DIR=" + directory_.path().string()}; }
  opc::sim::RegistryEnvironment Registry() const { return {directory_.path().string(), std::nullopt, 0}; }

  // Runs `velkaro-opcsim VERB PROGID OPERANDS...`.
  CommandResult Control(const std::string& verb, const std::vector<std::string>& operands = {}) const {
    std::vector<std::string> args{verb, progId_};
    args.insert(args.end(), operands.begin(), operands.end());
    return RunCommand(program_, args, Environment(), kWait);
  }

  // Starts a long-running control command (watch) as a child process.
  std::unique_ptr<ChildProcess> StartControl(const std::string& verb) const {
    return std::make_unique<ChildProcess>(program_, std::vector<std::string>{verb, progId_}, Environment());
  }

  void Kill() { process_->Kill(); }

  // Starts serving: the constructor does, and a test does again after Kill, which gives a new
  // process in the same directory with the same arguments. True once it serves.
  bool Start() {
    process_ = std::make_unique<ChildProcess>(program_, serveArgs_, Environment());
    started_ = process_->started() && process_->WaitForOutput("serving", kWait);
    return started_;
  }

 private:
  std::string program_;
  std::string progId_;
  std::vector<std::string> serveArgs_;
  TempDir directory_;
  std::unique_ptr<ChildProcess> process_;
  bool started_ = false;
};

}  // namespace velkaro::test
