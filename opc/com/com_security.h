// The process's COM security, set once at start by every program that talks to OPC DA servers
// (the tray program and the Windows service alike), before any COM object is made or marshalled.
//
// An OPC DA server delivers data changes by calling back into the client's sinks. A server that
// runs under another account than the gateway (a service, another user) is refused by COM's
// default security, which lets only the gateway's own account and the system call in, and the
// gateway would then see no data changes at all. SetProcessComSecurity lets in the calls of every
// authenticated account of this computer and no others:
// - callers must authenticate (RPC_C_AUTHN_LEVEL_CONNECT); anonymous calls are refused;
// - the access list grants local calls (COM_RIGHTS_EXECUTE | COM_RIGHTS_EXECUTE_LOCAL) to
//   authenticated users, the system, the local and network service accounts and the
//   administrators; calls from other computers are refused (the gateway creates in-process and
//   local servers only);
// - servers may identify the gateway (RPC_C_IMP_LEVEL_IDENTIFY) for their own access checks, but
//   not act as it.
//
// Call on the main thread after its apartment is entered (opc/com/com_apartment.h) and before
// any other COM call that marshals; a second call in a process fails with RPC_E_TOO_LATE.
#pragma once

#include "opc/hresult.h"

namespace velkaro::opc::com {

HRESULT SetProcessComSecurity();

}  // namespace velkaro::opc::com
