// Injected failures of the simulated OPC server: the next N calls of a named operation return a
// given failure HRESULT instead of doing their work.
//
// The operations are "Create" (a client's connection), "AddGroup", "RemoveGroup", "AddItems",
// "Read", "Write", "DAdvise" and "DUnadvise". Not thread-safe: the owning engine guards it with
// its mutex.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "opc/hresult.h"

namespace velkaro::opcsim {

class FaultPlan {
 public:
  // Arms operation for its next count calls (0 disarms it). False, and nothing changes, for an
  // unknown operation or a result that is not a failure.
  bool Arm(std::string_view operation, uint32_t count, opc::HRESULT result);

  // The failure for this call of operation, consuming one armed call; none when not armed.
  std::optional<opc::HRESULT> Take(std::string_view operation);

  static bool IsOperation(std::string_view operation);

 private:
  struct Armed {
    uint32_t remaining = 0;
    opc::HRESULT result = opc::S_OK;
  };
  std::map<std::string, Armed, std::less<>> armed_;
};

}  // namespace velkaro::opcsim
