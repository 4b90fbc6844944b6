/*
 * Keeps the per-operation failure counts and the single armed stall for the engine. Take consumes
 * one armed failure per call, Made counts calls that went ahead towards the stall, and once the
 * stall is reached it lasts.
 */
#include "tools/opcsim/sim_fault_plan.h"

#include <array>
#include <string_view>
#include <utility>

namespace velkaro::opcsim {

namespace {

constexpr std::array<std::string_view, 9> kOperations = {
    "Create", "AddGroup", "RemoveGroup", "AddItems", "Read", "Write", "DAdvise", "DUnadvise", "GetStatus",
};

}  // namespace

bool FaultPlan::IsOperation(std::string_view operation) {
  for (std::string_view known : kOperations)
    if (known == operation) return true;
  return false;
}

// Arm("Read", 2, E_FAIL) makes the next two Takes of "Read" give E_FAIL and the third none; arming
// again replaces both the count and the result.
bool FaultPlan::Arm(std::string_view operation, uint32_t count, opc::HRESULT result) {
  if (!IsOperation(operation) || !opc::Failed(result)) return false;
  if (count == 0) {
    if (auto found = armed_.find(operation); found != armed_.end()) armed_.erase(found);
    return true;
  }
  armed_.insert_or_assign(std::string(operation), Armed{count, result});
  return true;
}

std::optional<opc::HRESULT> FaultPlan::Take(std::string_view operation) {
  const auto found = armed_.find(operation);
  if (found == armed_.end()) return std::nullopt;
  const opc::HRESULT result = found->second.result;
  // The entry is erased when its last armed call is consumed, so Take reports none afterwards.
  if (--found->second.remaining == 0) armed_.erase(found);
  return result;
}

// A new stall replaces any earlier armed one; count 0 clears the item and the count, but leaves a
// stall already reached in place.
bool FaultPlan::ArmStall(std::string_view operation, uint32_t count, std::string itemId) {
  if (!IsOperation(operation)) return false;
  stallOperation_ = operation;
  stallItem_ = count == 0 ? std::string() : std::move(itemId);
  callsBeforeStall_ = count;
  return true;
}

// With count 2 on "Read" for item X, calls that name no X are skipped, and the second call naming
// X sets stalled_.
void FaultPlan::Made(std::string_view operation, bool namesItem) {
  if (callsBeforeStall_ == 0 || operation != stallOperation_ || (!stallItem_.empty() && !namesItem)) return;
  if (--callsBeforeStall_ == 0) stalled_ = true;
}

}  // namespace velkaro::opcsim
