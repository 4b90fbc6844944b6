#include "gateway/exchange_cycle.h"

#include <mutex>

#include "gateway/event_lines.h"
#include "base/text_encoding.h"
#include "gateway/alignment.h"
#include "link/value_frame.h"
#include "gateway/apply_frame.h"
#include "gateway/list_agreement.h"

namespace velkaro {

ExchangeCycle::ExchangeCycle(GatewayState& state, EventLog& log, const Clock& clock, Timer& exchangeTimer,
                             PeerLink& peerLink, OpcConnection& connection, OpcIo& io, ChannelLists& lists)
    : state_(state),
      log_(log),
      clock_(clock),
      exchangeTimer_(exchangeTimer),
      peerLink_(peerLink),
      connection_(connection),
      io_(io),
      lists_(lists) {}

void ExchangeCycle::ExchangeTick() {
  exchangeTimer_.SetEnabled(false);
  lists_.RunDueChecks();

  uint8_t flags;
  {
    MutexLock lock(state_.ExchangeLock);
    flags = state_.StatusFlags;
  }
  if (Has(flags, StatusFlag::OpcConnected) && Has(flags, StatusFlag::TcpConnected) && !Has(flags, StatusFlag::TcpReadError)) {
    bool masterStep;
    {
      MutexLock lock(state_.ExchangeLock);
      masterStep = MasterStepDue(state_);
    }
    if (masterStep) {
      // A failed read logs, releases and reconnects the server itself; the step goes on.
      io_.ReadFirstValues();
      bool advised;
      {
        MutexLock lock(state_.ExchangeLock);
        TakeMasterStep(state_);
        advised = state_.LoadedAdvised;
      }
      if (!advised) {
        connection_.AdviseLoadedGroup(LoadedSubscription::Master);
        MutexLock lock(state_.ExchangeLock);
        state_.LoadedAdvised = true;  // also when the subscription failed: tried again with new groups
      }
    }
    AdvanceResendWindow();
    if (state_.Synchronous.Count > 0) io_.ReadSynchronous();
  }

  ExchangeValues();
  exchangeTimer_.SetEnabled(true);
}

void ExchangeCycle::ExchangeValues() {
  ValuesRequest request;
  {
    MutexLock lock(state_.ExchangeLock);
    BeginExchange(state_);
    request = NoteValuesRequest(state_, clock_.SteadyNow());
  }

  // Room for the largest frame the lists give and the socket's receive chunk: a whole frame never
  // grows the buffer. A longer answer (a peer with other lists, or one refused as too long) grows
  // it, and it gives that memory back right after the exchange.
  const size_t room = FrameSize(TotalChannels(state_)) + TcpSocket::kReceiveChunk;
  stream_.clear();
  stream_.reserve(room);
  peerLink_.RequestValues(stream_);
  const bool readError = peerLink_.Error() == LinkError::ReadError;
  bool accepted = !readError && ApplyFrame(state_, log_, clock_, stream_, request);
  // A frame that made a check of the lists due is taken after the check, unless the peer asked
  // for lists since it was requested: its lists were then the same from the frame to the fetch.
  if (!readError && !accepted && lists_.CheckIfDue()) {
    bool peerTookLists;
    {
      MutexLock lock(state_.ExchangeLock);
      peerTookLists = state_.Lists.PeerRequests != request.peerRequests;
    }
    if (!peerTookLists) accepted = ApplyFrame(state_, log_, clock_, stream_, request);
  }
  if (stream_.capacity() > room) ByteBuffer().swap(stream_);

  if (readError) {
    if (!HasStatusFlag(state_, StatusFlag::TcpReadError)) log_.LogEvent(W1251(event_line::kTcpReadError));
    SetStatusFlag(state_, StatusFlag::TcpReadError, true);
    return;
  }
  if (!accepted) return;

  bool slaveStep;
  {
    MutexLock lock(state_.ExchangeLock);
    slaveStep = SlaveStepDue(state_);
    if (slaveStep) TakeSlaveStep(state_);
  }
  if (slaveStep) {
    log_.LogEvent(W1251(event_line::kFirstValuesReceived));
    // The subscription's first notification records the baseline; without a subscription the
    // values at hand are the baseline.
    if (!connection_.AdviseLoadedGroup(LoadedSubscription::Slave)) {
      MutexLock lock(state_.ExchangeLock);
      RecordLoadedBaseline(state_);
    }
  }

  bool writeLoaded;
  bool writeAsyncSync;
  {
    MutexLock lock(state_.ExchangeLock);
    writeLoaded = state_.WriteLoaded;
    writeAsyncSync = state_.WriteAsyncSync;
  }
  if (writeLoaded) io_.WriteChanged(ChannelKind::AsynchronousLoaded);
  if (writeAsyncSync) {
    io_.WriteChanged(ChannelKind::Asynchronous);
    io_.WriteChanged(ChannelKind::Synchronous);
  }

  if (slaveStep) {
    MutexLock lock(state_.ExchangeLock);
    CompleteSlaveStep(state_);
  }
}

void ExchangeCycle::AdvanceResendWindow() {
  ChannelSet& loaded = state_.AsynchronousLoaded;
  if (loaded.Count == 0 || state_.ResendBatch == 0) return;

  const Variant resend = Variant::R8(-kUnsentMarkerValue);
  MutexLock lock(state_.ExchangeLock);
  for (uint32_t marked = 0; marked < state_.ResendBatch; ++marked) {
    // A position beyond the end (the list shrank when it was loaded again) wraps like the end.
    if (state_.ResendPosition >= loaded.Count) {
      state_.ResendPosition = 0;
      break;
    }
    loaded.SetSentValue(state_.ResendPosition, resend);
    ++state_.ResendPosition;
  }
}

}  // namespace velkaro
