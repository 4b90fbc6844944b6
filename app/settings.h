// The settings of section Options, held in memory from start-up on, with their start-up
// defaults and conversions already applied.
#pragma once

#include <cstdint>
#include <string>

namespace velkaro {

// Trace points, bits of LogDetailization.
enum TraceBit : int32_t {
  tdAdvise = 0x01,
  tdReadFirstValue = 0x02,
  tdRead = 0x04,
  tdWrite = 0x08,
  tdReceived = 0x10,
  tdSend = 0x20,
};

// Values of LogSignal: the kind whose one channel is traced.
enum TraceKind : int32_t {
  kTraceNone = 0,
  kTraceAsynchronousLoaded = 1,
  kTraceAsynchronous = 2,
  kTraceSynchronous = 3,
  kTraceDiagnostic = 4,
};

struct Settings {
  std::string ServerProgID = "TraceMode.OPC_Gateway";
  uint32_t AddSendPercent = 1;   // above 100 becomes 100
  uint32_t OPCPacketSize = 10;   // 0 becomes 1
  int32_t TimeInterval = 100;    // update rate of the OPC groups, ms
  bool NoQuery = false;          // true exactly when the file says 1
  int64_t LogSizeLimit = 20 * 1024;  // LogSize kilobytes × 1024
  int32_t LogSignal = kTraceNone;
  int32_t LoggedSignal = 0;
  int32_t LogDetailization = 63;
};

}  // namespace velkaro
