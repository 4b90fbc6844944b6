// FuzzCheck: how a fuzz target reports a broken property. It aborts, which libFuzzer records as
// a crash with the input and the corpus replay test reports as a failure.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace velkaro::fuzz {

inline void FuzzCheck(bool holds, const char* property) {
  if (holds) return;
  std::fprintf(stderr, "fuzz property broken: %s\n", property);
  std::abort();
}

}  // namespace velkaro::fuzz
