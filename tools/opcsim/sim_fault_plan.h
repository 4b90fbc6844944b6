// Injected failures of the simulated OPC server: the next N calls of a named operation return a
// given failure HRESULT instead of doing their work; or, once the next N calls of a named operation
// (or those of them that name a given item) have been made, the server stalls: it answers no later
// request of its OPC clients, as a server that hangs, until it is stopped.
//
// The operations are "Create" (a client's connection), "AddGroup", "RemoveGroup", "AddItems",
// "Read", "Write", "DAdvise", "DUnadvise" and "GetStatus". Not thread-safe: the owning engine guards it with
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
  [[nodiscard]] bool Arm(std::string_view operation, uint32_t count, opc::HRESULT result);

  // The failure for this call of operation, consuming one armed call; none when not armed.
  std::optional<opc::HRESULT> Take(std::string_view operation);

  // Arms the stall: Stalled() holds from the moment the next count calls of operation have been
  // made (Made); with an item ID, only the calls that name that item count (AddItems, Read and
  // Write name the items they add, read or write). 0 disarms a stall not yet reached; a stall
  // reached lasts. False, and nothing changes, for an unknown operation.
  [[nodiscard]] bool ArmStall(std::string_view operation, uint32_t count, std::string itemId = {});
  // Counts a call of operation that went ahead; namesItem tells whether it named the stall's item.
  void Made(std::string_view operation, bool namesItem = false);
  bool Stalled() const { return stalled_; }
  // The item an armed stall counts the calls of; empty when it counts every call.
  const std::string& StallItem() const { return stallItem_; }

  static bool IsOperation(std::string_view operation);

 private:
  struct Armed {
    uint32_t remaining = 0;
    opc::HRESULT result = opc::S_OK;
  };
  std::map<std::string, Armed, std::less<>> armed_;
  std::string stallOperation_;
  std::string stallItem_;
  uint32_t callsBeforeStall_ = 0;  // 0: no stall armed
  bool stalled_ = false;
};

}  // namespace velkaro::opcsim
