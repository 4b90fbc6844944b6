/*
 * Writes each operator notice to stderr as one line with a prefix; the prefix for errors also
 * marks them as errors.
 */
#include "program/stderr_notice.h"

#include <cstdio>
#include <string>

#ifdef _WIN32
#include "program/console_output.h"
#endif

namespace velkaro {

namespace {

void WriteLine(std::string_view prefix, std::string_view textUtf8) {
  // Prefix, text and newline are joined first, so each notice is passed to the output call in one
  // piece.
  const std::string line = std::string(prefix) + std::string(textUtf8) + "\n";
#ifdef _WIN32
  WriteText(stderr, line);
#else
  std::fputs(line.c_str(), stderr);
#endif
}

}  // namespace

void StderrNotice::Warning(std::string_view textUtf8) { WriteLine("velkaro: ", textUtf8); }

void StderrNotice::Error(std::string_view textUtf8) { WriteLine("velkaro: error: ", textUtf8); }

}  // namespace velkaro
