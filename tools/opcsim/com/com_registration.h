// The COM registration of the simulated server's ProgIDs, in the Software\Classes key of either
// HKEY_CURRENT_USER (per user: Windows merges it into HKEY_CLASSES_ROOT, no administrator rights
// needed) or HKEY_LOCAL_MACHINE (all users: administrator rights on Windows). Wine's COM reads
// the machine's classes only, so a Wine prefix needs the all-users form.
//
// Each ProgID gets a class ID of its own, derived from the ProgID's text, so registering again
// gives the same class. Registered: PROGID\CLSID and PROGID\OPC (the mark of an OPC server's
// ProgID), and CLSID\{class}\ProgID and LocalServer32 = "EXE" serve PROGID [SERVE OPTIONS], the
// command COM runs (adding -Embedding) when a client creates the class and no server has
// registered it. Plain functions; any thread may call them. ProgIDs and options are UTF-8; an
// option with a space is quoted.
#pragma once

#include <guiddef.h>

#include <string>
#include <string_view>
#include <vector>

namespace velkaro::opcsim::com {

GUID ClassIdOfProgId(std::string_view progIdUtf8);

enum class RegistrationScope { CurrentUser, AllUsers };

// Zero on success, else the Windows error code.
long RegisterProgId(std::string_view progIdUtf8, const std::wstring& executablePath,
                    const std::vector<std::string>& serveOptions, RegistrationScope scope);
long UnregisterProgId(std::string_view progIdUtf8, RegistrationScope scope);

}  // namespace velkaro::opcsim::com
