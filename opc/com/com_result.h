// The result of a COM call as the OPC server interface reports it.
//
// A call that fails because the server's process or its connection is gone ends with one of the
// RPC transport errors (the server is unavailable or ending, the call failed and did not
// execute, the object was disconnected, the server died). The gateway's supervision treats
// opc::RPC_E_DISCONNECTED as a lost server and reconnects, so every one of those becomes
// RPC_E_DISCONNECTED; any other result passes unchanged. Plain function; any thread may call it.
#pragma once

#include "opc/hresult.h"

namespace velkaro::opc::com {

HRESULT FromComResult(long comResult);

bool IsLostServer(long comResult);

}  // namespace velkaro::opc::com
