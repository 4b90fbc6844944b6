#include "opc/com/com_security.h"

#include <objbase.h>
#include <sddl.h>

namespace velkaro::opc::com {

namespace {

// Owner and group the administrators, as COM requires a security descriptor to name them; local
// calls (COM_RIGHTS_EXECUTE 0x1 | COM_RIGHTS_EXECUTE_LOCAL 0x2) for authenticated users (AU),
// the system (SY), the local and network service accounts (LS, NS) and the administrators (BA).
constexpr wchar_t kAccess[] = L"O:BAG:BAD:(A;;0x3;;;AU)(A;;0x3;;;SY)(A;;0x3;;;LS)(A;;0x3;;;NS)(A;;0x3;;;BA)";

}  // namespace

HRESULT SetProcessComSecurity() {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kAccess, SDDL_REVISION_1, &descriptor, nullptr))
    return HRESULT_FROM_WIN32(GetLastError());
  const HRESULT result =
      CoInitializeSecurity(descriptor, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_CONNECT, RPC_C_IMP_LEVEL_IDENTIFY,
                           nullptr, EOAC_NONE, nullptr);
  LocalFree(descriptor);
  return result;
}

}  // namespace velkaro::opc::com
