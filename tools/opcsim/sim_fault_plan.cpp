#include "tools/opcsim/sim_fault_plan.h"

#include <array>
#include <string_view>

namespace velkaro::opcsim {

namespace {

constexpr std::array<std::string_view, 8> kOperations = {
    "Create", "AddGroup", "RemoveGroup", "AddItems", "Read", "Write", "DAdvise", "DUnadvise",
};

}  // namespace

bool FaultPlan::IsOperation(std::string_view operation) {
  for (std::string_view known : kOperations)
    if (known == operation) return true;
  return false;
}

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
  if (--found->second.remaining == 0) armed_.erase(found);
  return result;
}

}  // namespace velkaro::opcsim
