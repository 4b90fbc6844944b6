// The settings of section Options, held in memory from start-up on, with their start-up
// defaults and conversions already applied.
#pragma once

#include <cstdint>
#include <string>

#include "log/trace_rule.h"

namespace velkaro {

struct Settings {
  std::string ServerProgID = "TraceMode.OPC_Gateway";
  uint32_t AddSendPercent = 1;   // above 100 becomes 100
  uint32_t OPCPacketSize = 10;   // 0 becomes 1
  int32_t TimeInterval = 100;    // update rate of the OPC groups, ms
  bool NoQuery = false;          // true exactly when the file says 1
  int64_t LogSizeLimit = 20 * 1024;  // LogSize kilobytes × 1024
  int32_t LogSignal = static_cast<int32_t>(TracedKind::None);
  int32_t LoggedSignal = 0;
  int32_t LogDetailization = 63;
  bool NotifyConnections = false;  // desktop notifications of connections lost and back; on exactly for 1
};

}  // namespace velkaro
