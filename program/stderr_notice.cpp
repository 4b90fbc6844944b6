#include "program/stderr_notice.h"

#include <cstdio>
#include <string>

namespace velkaro {

void StderrNotice::Warning(std::string_view textUtf8) {
  std::fprintf(stderr, "velkaro: %.*s\n", static_cast<int>(textUtf8.size()), textUtf8.data());
}

void StderrNotice::Error(std::string_view textUtf8) {
  std::fprintf(stderr, "velkaro: error: %.*s\n", static_cast<int>(textUtf8.size()), textUtf8.data());
}

}  // namespace velkaro
