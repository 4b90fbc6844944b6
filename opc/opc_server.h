// The OPC DA server as the gateway uses it: a server with groups, items with server handles and
// per-item errors, synchronous cache reads and writes, and data-change subscriptions delivering
// OPC DA 1.0 data streams.
//
// Every operation returns an HRESULT (bit 31 set = failure). For AddItems, Read and Write the
// result is the call's HRESULT when the call failed, else the first item's error (ItemsResult).
// Objects are shared: the gateway holds a server and its groups through shared_ptr, as it would
// hold COM references; dropping the last reference releases them. All calls are made on the
// gateway's main thread, and sinks are called there, only while its event loop handles messages.
// A server whose process has gone fails every call at once.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/variant.h"
#include "opc/hresult.h"

namespace velkaro::opc {

// Clipboard formats of the data-change streams, registered once at program start.
enum StreamFormat : uint32_t {
  cfOpcStmFormatData = 0xC0A1,           // "OPCSTMFORMATDATA": 12-byte item headers
  cfOpcStmFormatDataTime = 0xC0A2,       // "OPCSTMFORMATDATATIME": 20-byte item headers
  cfOpcStmFormatWriteComplete = 0xC0A3,  // "OPCSTMFORMATWRITECOMPLETE"
};

constexpr uint32_t ADVF_PRIMEFIRST = 2;  // the first notification carries every item

enum class DataSource : uint32_t { Cache = 1, Device = 2 };

struct ItemDef {
  std::string accessPath;      // empty
  std::string itemId;          // Windows-1251, as the configuration file holds it
  bool active = true;
  uint32_t clientHandle = 0;
  VarType requestedType = VT_EMPTY;
};

struct ItemResult {
  uint32_t serverHandle = 0;
  VarType canonicalType = VT_EMPTY;
};

struct ItemState {
  uint32_t clientHandle = 0;
  uint16_t quality = 0;
  Variant value;
};

// Whether a quality is good: both bits of 0xC0 set (0xC0 itself, 0xD8 with a local override);
// uncertain (0x40), bad (0x00) and waiting for initial data (0x20) are not.
constexpr bool IsGoodQuality(uint16_t quality) { return (quality & 0xC0) == 0xC0; }

// The gateway's data-change sink (IAdviseSink). The block is the OPC DA 1.0 data stream of one
// notification; it stays owned by the caller and is valid only during the call. A null block
// stands for a storage medium that could not be locked.
class AdviseSink {
 public:
  virtual ~AdviseSink() = default;
  virtual void OnDataChange(uint32_t format, std::span<const uint8_t> block) = 0;
};

// The items of one synchronous write call among several (OpcGroup::WritePackets): numbers, each
// written as a VT_R8 value.
struct WritePacket {
  std::span<const uint32_t> serverHandles;
  std::span<const double> values;  // one per handle
};

// One group: its item management, synchronous I/O and data-object sides.
class OpcGroup {
 public:
  virtual ~OpcGroup() = default;
  virtual HRESULT AddItems(std::span<const ItemDef> items, std::vector<ItemResult>& results,
                           std::vector<HRESULT>& errors) = 0;
  // values and errors receive one entry per handle, in handle order.
  virtual HRESULT Read(DataSource source, std::span<const uint32_t> serverHandles,
                       std::vector<ItemState>& states, std::vector<HRESULT>& errors) = 0;
  virtual HRESULT Write(std::span<const uint32_t> serverHandles, std::span<const Variant> values,
                        std::vector<HRESULT>& errors) = 0;
  // One Write per packet, in order, each packet's result (as ItemsResult forms it) in results, which
  // holds one entry per packet. A failed packet does not stop the ones after it. A transport may
  // send a packet before the server has answered the one before: the server still gets the same
  // calls in the same order, and the series costs less than a round trip per packet.
  virtual void WritePackets(std::span<const WritePacket> packets, std::span<HRESULT> results);
  // Subscribes sink to the group's data changes. connection is 0 on failure.
  virtual HRESULT DAdvise(uint32_t format, uint32_t advf, std::shared_ptr<AdviseSink> sink,
                          uint32_t& connection) = 0;
  virtual HRESULT DUnadvise(uint32_t connection) = 0;
};

// The state a server reports of itself (OPCSERVERSTATE).
enum class ServerState : uint32_t {
  Running = 1,
  Failed = 2,
  NoConfig = 3,
  Suspended = 4,
  Test = 5,
};

// What IOPCServer.GetStatus reports, as far as the gateway reads it. Times are FILETIMEs (100 ns
// since 1601) in the server's own reckoning.
struct ServerStatus {
  ServerState state = ServerState::Running;
  uint64_t startTime = 0;
  uint64_t currentTime = 0;
  uint32_t groupCount = 0;  // the groups of this client
};

class OpcServer {
 public:
  virtual ~OpcServer() = default;
  // IOPCServer.GetStatus: the call that tells a live server from a dead one whatever the groups.
  // status is valid only on success.
  virtual HRESULT GetStatus(ServerStatus& status) = 0;
  // revisedUpdateRate is informative only. group is empty on failure.
  virtual HRESULT AddGroup(const std::string& name, bool active, uint32_t requestedUpdateRate,
                           uint32_t clientGroup, float percentDeadband, uint32_t lcid,
                           uint32_t& serverGroup, uint32_t& revisedUpdateRate,
                           std::shared_ptr<OpcGroup>& group) = 0;
  virtual HRESULT RemoveGroup(uint32_t serverGroup, bool force) = 0;
};

// The platform's call that made the last creation of a server fail, and what that call returned
// (which may differ from what Create returned). An empty call: no failure, or none the factory
// can name.
struct CreateFailure {
  std::string call;
  HRESULT result = S_OK;
};

// Resolves a ProgID and creates its server object (CLSIDFromProgID + CoCreateInstance).
// A ProgID with no live server fails like an unregistered one (REGDB_E_CLASSNOTREG).
class OpcServerFactory {
 public:
  virtual ~OpcServerFactory() = default;
  virtual HRESULT Create(const std::string& progId, std::shared_ptr<OpcServer>& server) = 0;
  // Why the last Create failed, so that causes with the same result can be told apart.
  virtual CreateFailure LastFailure() const { return {}; }
};

// The rule for calls on several items: the call's result if it failed, else the first item's
// error (S_OK when there is no item).
inline HRESULT ItemsResult(HRESULT call, const std::vector<HRESULT>& errors) {
  if (Failed(call)) return call;
  return errors.empty() ? call : errors.front();
}

inline void OpcGroup::WritePackets(std::span<const WritePacket> packets, std::span<HRESULT> results) {
  std::vector<Variant> values;
  std::vector<HRESULT> errors;
  for (size_t i = 0; i < packets.size(); ++i) {
    values.clear();
    for (const double number : packets[i].values) values.push_back(Variant::R8(number));
    results[i] = ItemsResult(Write(packets[i].serverHandles, values, errors), errors);
  }
}

}  // namespace velkaro::opc
