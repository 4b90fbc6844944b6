// The argument and environment vectors of a program that a test starts with posix_spawn: the
// program followed by its arguments, and this process's environment followed by the extra
// NAME=value entries (a later entry for a name overrides an earlier one). The pointers stay
// valid while the object lives.
#pragma once

#include <string>
#include <vector>

namespace velkaro::test {

class SpawnArguments {
 public:
  SpawnArguments(const std::string& program, const std::vector<std::string>& args,
                 const std::vector<std::string>& extraEnvironment);
  SpawnArguments(const SpawnArguments&) = delete;
  SpawnArguments& operator=(const SpawnArguments&) = delete;

  char* const* Argv() { return argvPointers_.data(); }
  char* const* Envp() { return envpPointers_.data(); }

 private:
  std::vector<std::string> argv_;
  std::vector<std::string> envp_;
  std::vector<char*> argvPointers_;
  std::vector<char*> envpPointers_;
};

}  // namespace velkaro::test
