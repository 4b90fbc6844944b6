// The start-up alignment of the two instances: after a start, an OPC reconnection or a failed
// exchange, the younger instance takes the AsynchronousLoaded values of the older one before
// either sends or takes the other kinds, so that a restarted host does not overwrite the state
// the running one holds. Every transition of the exchange flags is one function here.
//
// Roles, told by the uptimes the last accepted frame stored: the older instance (OwnUptime >
// PeerUptime) is the master, the younger (OwnUptime < PeerUptime) the slave; with equal uptimes,
// as before the first accepted frame, neither.
//
// States, told by two flags:
//   Aligning  AwaitFirstValues, not FirstValuesRead: received Asynchronous and Synchronous records
//             wait in the IncomingTables (the latest per channel) unwritten, and those kinds are
//             not sent; AsynchronousLoaded is sent only while SendLoaded stands from an earlier
//             alignment or a master step.
//   Offering  AwaitFirstValues and FirstValuesRead: as Aligning; the master re-reads its loaded
//             channels each tick and offers all of them in the next frame it builds.
//   Running   AwaitFirstValues clear, every send and write flag set: all kinds flow.
// Course after a start: both Aligning; the older takes the master step (Offering); the younger
// takes the slave step on its next accepted frame (Running); the older completes when it next
// answers the younger's VALUES (Running). Re-arming goes back to Aligning, or to Offering when
// FirstValuesRead still stands.
//
// The younger instance never sends a loaded value that predates its slave step: from the slave
// step until the first notification of the loaded group's new subscription (or until that
// subscription failed) it sends no AsynchronousLoaded record, and the values of that
// notification are recorded as sent without being sent. A notification that reports a loaded
// item before the slave step's write of the older instance's values would otherwise carry the
// younger's stale value back, where a channel's source and destination are the same item.
//
// Threads and the lock: every function here reads or writes the exchange flags, the uptimes or
// the SentTables, so it is called with state.ExchangeLock held. CompleteMasterStep runs in the
// frame builder on a peer-link connection thread, everything else on the main thread. None of
// them calls out (no OPC, network, file or log call): the caller does that outside the lock.
#pragma once

#include "gateway/gateway_state.h"

namespace velkaro {

// Start values: Aligning, nothing sent or written, FirstValuesRead clear.
void ResetAlignment(GatewayState& state) REQUIRES(state.ExchangeLock);

// Back to Aligning (Offering when FirstValuesRead stands): the channel groups were created anew,
// or a read error stands.
void ArmAlignment(GatewayState& state) REQUIRES(state.ExchangeLock);

// The start of every exchange: Asynchronous and Synchronous go out exactly while the alignment
// is finished.
void BeginExchange(GatewayState& state) REQUIRES(state.ExchangeLock);

// Which records a frame that passed its checksum hands over. Taking such a frame allows writing
// the loaded values (WriteLoaded). Asynchronous and Synchronous records are always taken: while
// the alignment is open they wait unwritten, so that a change the peer sent as soon as its own
// alignment ended is written once this side's ends (the peer counts it as sent). The older
// instance keeps its loaded values until it has offered them: a younger peer that has already
// aligned may send its own, possibly stale, loaded values meanwhile.
struct FrameAdmission {
  bool loaded = false;
};
FrameAdmission AdmitFrame(GatewayState& state) REQUIRES(state.ExchangeLock);

// The master step is due on a tick while the alignment is open, this instance is the older, the
// two uptimes add up to more than zero (a peer that counts its uptime within the year sends a
// negative one after New Year) and this host's lists are not in doubt (gateway/list_agreement.h);
// the frames carry the loaded values it offers once the peer's are not either.
bool MasterStepDue(const GatewayState& state) REQUIRES(state.ExchangeLock);
// After the loaded channels' first values were read: the AsynchronousLoaded and Synchronous
// SentTables back to the UnsentMarker and their waiting received values dropped, so that the next
// frame offers every loaded channel; Offering, sending only the loaded kind. The Asynchronous
// kind is left alone: its SentTable keeps the values last sent, so that the changes made while
// the alignment was open go out once it ends (at the first start it holds the marker anyway), and
// the peer's changes waiting to be written are written once it ends.
void TakeMasterStep(GatewayState& state) REQUIRES(state.ExchangeLock);
// The master's completion, when the frame just built offered the loaded values as the older
// instance: Running. True when it ran.
[[nodiscard]] bool CompleteMasterStep(GatewayState& state) REQUIRES(state.ExchangeLock);

// The slave step is due on an accepted frame while the alignment is open and this instance is
// the younger.
bool SlaveStepDue(const GatewayState& state) REQUIRES(state.ExchangeLock);
// The alignment is finished on this side and the received loaded values are written; the loaded
// kind is held back until its baseline is recorded (RecordLoadedBaseline).
void TakeSlaveStep(GatewayState& state) REQUIRES(state.ExchangeLock);
// After the received values were written: Running, with FirstValuesRead set.
void CompleteSlaveStep(GatewayState& state) REQUIRES(state.ExchangeLock);
// Records every loaded channel's present value as sent, without sending it, and lets the loaded
// kind go out again. Does nothing unless a slave step is waiting for it.
void RecordLoadedBaseline(GatewayState& state) REQUIRES(state.ExchangeLock);

// Whether frames carry AsynchronousLoaded records now.
bool SendsLoaded(const GatewayState& state) REQUIRES(state.ExchangeLock);

}  // namespace velkaro
