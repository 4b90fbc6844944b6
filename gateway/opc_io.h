// Synchronous reads and packetised writes between the channel tables and the local OPC server,
// through the groups of OpcConnection.
//
//   ReadFirstValues   AsynchronousLoaded  "ASynchronousLoaded"  trace "Read FirstValue 0PC "
//   ReadSynchronous   Synchronous         "Synchronous"         trace "Read 0PC "
//   WriteChanged      each channel kind   its write group       trace "Write to 0PC "
//   WriteDiagnostics  Diagnostic          "Diagnostic"          trace "Write to 0PC "
//
// Reads take every channel of the kind whose item the server took in one call (buffers sized to
// the list) and store the values under state.ExchangeLock in one hold. A value whose quality is
// not good (IsGoodQuality: uncertain, bad, waiting for initial data) is not taken, as the
// data-change sink takes none: the channel keeps its last good value, and a traced channel's line
// says so:
//   "Read 0PC " / "Read FirstValue 0PC " + item + "=" + value + " не принято (качество 0xQQ)"
// A failed read (the call or its first item) writes the kind's failure line and recovers the
// server (OpcConnection::RecoverOpc); nothing is stored, nor when the lists were replaced
// meanwhile. Writes leave out the channels whose write item the server refused, dropping their
// values, and the diagnostic write the refused Diagnostic items.
//
// Writes go out in packets of at most OPCPacketSize items, in ascending channel order, each
// channel traced when collected. WriteChanged attempts every packet of the call, as one series
// (OpcGroup::WritePackets); the channels of a packet that failed stay marked Changed and go out
// with the next WriteChanged (a newer value received meanwhile replaces the waiting one). Its
// failure line is written once when a packet of the series failed, and the connection is kept.
// A failed packet of WriteDiagnostics writes its line, releases the connection (1000 ms), clears
// StatusFlag::OpcConnected and disconnects the peer link.
//
// The collected channels, handles and values of a WriteChanged call stay allocated for the next
// call, so a long list costs no fresh memory in every tick.
//
// Threads: main thread only. state, log, clock and connection must outlive this object.
// Nothing throws; outcomes are the event-log lines and the state changes above.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "base/clock.h"
#include "gateway/gateway_state.h"
#include "gateway/opc_connection.h"
#include "log/event_log.h"

namespace velkaro {

// IOPCSyncIO.Read from the cache: values and qualities receive one entry per handle, whatever
// its item error (an entry the server did not return is empty with quality 0, bad). The result
// is the call's HRESULT if it failed, else the first item's error; a missing group or an answer
// with fewer values than handles gives E_FAIL.
[[nodiscard]] opc::HRESULT ReadOpcItems(opc::OpcGroup* group, std::span<const uint32_t> serverHandles,
                                        std::vector<Variant>& values, std::vector<uint16_t>& qualities);
// IOPCSyncIO.Write, result formed as for ReadOpcItems.
[[nodiscard]] opc::HRESULT WriteOpcItems(opc::OpcGroup* group, std::span<const uint32_t> serverHandles,
                                         std::span<const Variant> values);

class OpcIo {
 public:
  // disconnectPeer ends the peer link's client connection with LinkError::ConnectError (PeerLink.Disconnect).
  OpcIo(GatewayState& state, EventLog& log, Clock& clock, OpcConnection& connection,
        std::function<void()> disconnectPeer);

  void ReadSynchronous();
  void ReadFirstValues();
  // Writes the kind's IncomingTable values marked Changed, each as a VT_R8; nothing unless
  // StatusFlag::OpcConnected is set.
  void WriteChanged(ChannelKind kind);
  // Puts the second of the minute (VT_UI2) into DiagnosticTable[1] and writes every Diagnostic
  // entry; nothing unless StatusFlag::OpcConnected is set and the list has at least 2 items.
  void WriteDiagnostics();

 private:
  struct Packet {
    size_t first;
    size_t count;
  };
  // The changed channels of one WriteChanged call, their server handles and values.
  struct WriteBatch {
    std::vector<uint32_t> channels;
    std::vector<uint32_t> handles;
    std::vector<double> values;
  };

  void Read(ChannelKind kind);
  // Writes the batch's values in packets; the channels of a failed packet are marked Changed again.
  void WriteBatchPackets(ChannelKind kind, const WriteBatch& batch);
  std::vector<Packet> Packets(size_t n) const;

  GatewayState& state_;
  EventLog& log_;
  Clock& clock_;
  OpcConnection& connection_;
  std::function<void()> disconnectPeer_;
  // Taken by WriteChanged for the call and given back at its end (a call nested in an OPC call
  // finds it taken and collects into a batch of its own).
  WriteBatch spareBatch_;
};

}  // namespace velkaro
