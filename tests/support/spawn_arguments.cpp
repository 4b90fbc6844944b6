/*
 * Builds the argument and environment arrays for posix_spawn in two steps. All strings are first
 * copied into vectors the object owns. Only then are null-ended pointer arrays taken from those
 * vectors, so every pointer refers to the object's own storage.
 */
#include "tests/support/spawn_arguments.h"

extern char** environ;

namespace velkaro::test {

namespace {

// Pointers into each string's own buffer, ended by the null entry that exec-style arrays need;
// they stay valid only while texts is neither resized nor destroyed.
std::vector<char*> PointersTo(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

SpawnArguments::SpawnArguments(const std::string& program, const std::vector<std::string>& args,
                               const std::vector<std::string>& extraEnvironment) {
  argv_.push_back(program);
  argv_.insert(argv_.end(), args.begin(), args.end());
  // Each environment entry is copied into a std::string, and the extra entries are appended after
  // them.
  for (char** entry = environ; *entry != nullptr; ++entry) envp_.emplace_back(*entry);
  envp_.insert(envp_.end(), extraEnvironment.begin(), extraEnvironment.end());
  // Taken only after both vectors are complete, because any later insertion could move the strings
  // and leave these pointers dangling.
  argvPointers_ = PointersTo(argv_);
  envpPointers_ = PointersTo(envp_);
}

}  // namespace velkaro::test
