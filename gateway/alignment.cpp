#include "gateway/alignment.h"

#include <algorithm>
#include <cstddef>

#include "gateway/list_agreement.h"

namespace velkaro {

namespace {

bool IsOlder(const GatewayState& state) REQUIRES(state.ExchangeLock) { return state.OwnUptime > state.PeerUptime; }
bool IsYounger(const GatewayState& state) REQUIRES(state.ExchangeLock) { return state.OwnUptime < state.PeerUptime; }

// Every SentTable entry back to the marker, every waiting received value dropped.
void ResetChannels(ChannelSet& set) {
  const Variant marker = UnsentMarker();
  for (uint32_t i = 0; i < set.SentTable.size(); ++i) set.SetSentValue(i, marker);
  for (IncomingEntry& incoming : set.IncomingTable) incoming.Changed = 0;
}

// Both completions end here: every kind is sent and taken.
void SendAndWriteEverything(GatewayState& state) REQUIRES(state.ExchangeLock) {
  state.SendLoaded = true;
  state.SendAsyncSync = true;
  state.WriteLoaded = true;
  state.WriteAsyncSync = true;
}

}  // namespace

void ResetAlignment(GatewayState& state) {
  state.AwaitFirstValues = true;
  state.FirstValuesRead = false;
  state.SendLoaded = false;
  state.SendAsyncSync = false;
  state.WriteLoaded = false;
  state.WriteAsyncSync = false;
  state.LoadedBaselinePending = false;
}

void ArmAlignment(GatewayState& state) { state.AwaitFirstValues = true; }

void BeginExchange(GatewayState& state) { state.SendAsyncSync = !state.AwaitFirstValues; }

FrameAdmission AdmitFrame(GatewayState& state) {
  state.WriteLoaded = true;
  const bool offeringAsMaster = state.AwaitFirstValues && IsOlder(state);
  return {.loaded = !offeringAsMaster};
}

bool MasterStepDue(const GatewayState& state) {
  return state.AwaitFirstValues && IsOlder(state) && state.OwnUptime + state.PeerUptime > 0 && !OwnListsInDoubt(state);
}

void TakeMasterStep(GatewayState& state) {
  ResetChannels(state.AsynchronousLoaded);
  state.FirstValuesRead = true;
  state.SendLoaded = true;
  state.LoadedBaselinePending = false;  // offering every loaded channel supersedes a slave's baseline
  // Asynchronous keeps what was last sent, so that a change made while the alignment was open
  // (after a failed exchange) still differs from it and goes out once the alignment ends, and
  // keeps the peer's changes waiting to be written then.
  ResetChannels(state.Synchronous);
  state.SendAsyncSync = false;
}

bool CompleteMasterStep(GatewayState& state) {
  if (!state.AwaitFirstValues || !state.FirstValuesRead || !IsOlder(state)) return false;
  state.FirstValuesRead = false;
  state.AwaitFirstValues = false;
  SendAndWriteEverything(state);
  return true;
}

bool SlaveStepDue(const GatewayState& state) { return state.AwaitFirstValues && IsYounger(state); }

void TakeSlaveStep(GatewayState& state) {
  state.AwaitFirstValues = false;
  state.WriteLoaded = true;
  state.LoadedBaselinePending = true;
}

// AwaitFirstValues is left alone: the writes just made may have lost the OPC server, and its
// reconnection re-arms the alignment.
void CompleteSlaveStep(GatewayState& state) {
  state.FirstValuesRead = true;
  SendAndWriteEverything(state);
}

void RecordLoadedBaseline(GatewayState& state) {
  if (!state.LoadedBaselinePending) return;
  ChannelSet& loaded = state.AsynchronousLoaded;
  const std::size_t count = std::min(loaded.LocalTable.size(), loaded.SentTable.size());
  for (uint32_t i = 0; i < count; ++i) loaded.SetSentValue(i, loaded.LocalTable[i].Value);
  state.LoadedBaselinePending = false;
}

bool SendsLoaded(const GatewayState& state) { return state.SendLoaded && !state.LoadedBaselinePending; }

}  // namespace velkaro
