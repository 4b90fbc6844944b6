// The simulator's COM form in another process as the OPC client tests' server (opc_test_server.h),
// Windows only. The ProgID is registered once per test program; each object starts its own server
// process and, when destroyed, ends every simulator process that appeared during its life (the
// one it started and those COM started for a reconnecting client), so none outlives its test.
#pragma once

#include <memory>

#include "tests/gateway/opc_test_server.h"

namespace velkaro::test {

std::unique_ptr<OpcTestServer> MakeComTestServer();

}  // namespace velkaro::test
