// A program started by the measurements as a child process: the simulators and the gateways.
//
// The child gets this process's environment plus the given NAME=value entries, and writes its
// standard output and error into one file. Stop sends SIGTERM and waits at most the given time
// for the child to end, then kills it (SIGKILL); the destructor does the same with a short wait.
// The child also gets SIGTERM when the thread that started it ends, so that no child outlives a
// measurement that was interrupted or killed: create and use the object on a thread that lives
// as long as the child is wanted. One thread uses the object.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace velkaro::bench {

class SpawnedProcess {
 public:
  SpawnedProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                 const std::vector<std::string>& extraEnvironment, const std::filesystem::path& outputFile);
  ~SpawnedProcess();
  SpawnedProcess(const SpawnedProcess&) = delete;
  SpawnedProcess& operator=(const SpawnedProcess&) = delete;

  // False when the process could not be created (a program that cannot be executed shows as a
  // child that has ended at once, with status 127).
  bool Started() const { return pid_ > 0; }
  // Whether the child is still running (not yet ended and reaped).
  bool Running();
  pid_t Pid() const { return pid_; }

  // SIGTERM, then SIGKILL once wait has passed; reaps the child. Returns whether it ended of its
  // own accord within wait.
  bool Stop(std::chrono::milliseconds wait);

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
};

}  // namespace velkaro::bench
