// Whether the test runs under Wine, for the few socket behaviours in which Wine differs from
// Windows itself; a test that meets one says so when it skips.
#pragma once

#ifdef _WIN32
#include <winsock2.h>  // before windows.h, for the socket tests that include this
#include <windows.h>
#endif

namespace velkaro::test {

inline bool RunningUnderWine() {
#ifdef _WIN32
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
  return false;
#endif
}

// Wine ends a connection reset by its peer (an abortive close) as if it were closed in order.
inline constexpr const char* kWineSeesResetAsClose =
    "Wine reports a connection reset by the peer as an orderly close";

}  // namespace velkaro::test
