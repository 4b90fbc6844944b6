/*
 * Linux answers: arguments taken from argv as they are, and the executable's path read from the
 * /proc/self/exe link.
 */
#include "base/program_invocation.h"

namespace velkaro {

std::vector<std::string> ProgramArguments(int argc, char** argv) { return {argv + 1, argv + argc}; }

std::filesystem::path ExecutablePath(const char* argv0) {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::absolute(argv0) : path;
}

}  // namespace velkaro
