#include "opc/com/com_result.h"

#include <windows.h>

#include <algorithm>
#include <array>

namespace velkaro::opc::com {

namespace {

constexpr std::array<long, 8> kLostServerResults{
    HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE),  // 0x800706BA: the process is gone
    HRESULT_FROM_WIN32(RPC_S_UNKNOWN_IF),          // 0x800706B5: the process is ending, its stubs gone
    HRESULT_FROM_WIN32(RPC_S_CALL_FAILED_DNE),     // 0x800706BF: the call could not be delivered
    HRESULT_FROM_WIN32(RPC_S_CALL_FAILED),         // 0x800706BE: the connection broke during the call
    RPC_E_DISCONNECTED,                            // 0x80010108: the object was disconnected
    RPC_E_SERVER_DIED,                             // 0x80010007
    RPC_E_SERVER_DIED_DNE,                         // 0x80010012
    CO_E_OBJNOTCONNECTED,                          // 0x800401FD: the server let go of the object
};

}  // namespace

bool IsLostServer(long comResult) {
  return std::find(kLostServerResults.begin(), kLostServerResults.end(), comResult) != kLostServerResults.end();
}

HRESULT FromComResult(long comResult) {
  return IsLostServer(comResult) ? RPC_E_DISCONNECTED : static_cast<HRESULT>(comResult);
}

}  // namespace velkaro::opc::com
