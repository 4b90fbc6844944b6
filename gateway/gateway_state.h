// The gateway's working state: channel sets and their value tables, the status flags, the
// exchange flags and times of the master/slave alignment, the re-send window and the settings.
//
// One GatewayState exists per gateway, owned by the main module (two gateways may live in one
// test process). Plain routines of the main module change it directly.
//
// Threads and the lock. The main thread writes everything but the peer's list requests. The peer
// link's connection threads run the frame builder, which reads StatusFlags, the channel sets
// (Count, List, LocalTable values, Numbers), GroupsReady, StartTime, OwnUptime,
// PeerUptime, the exchange flags and the list agreement (Lists), and writes the SentTables,
// Numbers and the exchange flags; they also answer the peer's list requests, which read List and
// OwnList and write Lists. ExchangeLock guards exactly those fields: the connection threads hold
// it for their whole run over them, and the main thread holds it around every write of them and
// around its reads of the exchange flags, SentTables and Lists. Fields the frame builder never
// touches (IncomingTable, handles and refusal marks, the Diagnostic set, the re-send window, the
// settings) are main-thread only and need no lock. The lock is never held across a network, OPC
// or file call, nor while a display refresh runs.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/channel_kind.h"
#include "base/clock.h"
#include "base/mutex.h"
#include "gateway/settings.h"
#include "base/variant.h"

namespace velkaro {

// Record of LocalTable and DiagnosticTable entries.
struct ChannelEntry {
  Variant Value;
  uint32_t ReadHandle = 0;
  uint32_t WriteHandle = 0;
  // The OPC server refused the item when the groups were last created: it is in no group and is
  // neither read nor written (main thread only, like the handles).
  bool ReadRefused = false;
  bool WriteRefused = false;
};

// Record of SentTable entries: the value last put into a frame for the channel when it has no
// comparison number (FrameNumbers::Sent is then NaN). A value with one lives in
// FrameNumbers::Sent alone and leaves this entry empty.
struct SentEntry {
  Variant Value;
  // The frame builder has reported the channel as holding no number, and the channel has not
  // gone out as a number since; keeps the report to one event line per channel. Only ever set
  // while FrameNumbers::Sent is NaN.
  bool NotNumberReported = false;
};

// One channel as the frame builder compares and sends it, packed beside the Variant tables so
// that its pass over every channel of a frame reads these 16 bytes instead of two Variant
// records: Local is LocalTable[i].Value.ComparisonNumber(), or NaN while that value is empty (no
// good value read yet, which the builder never sends), Sent the comparison number of the value
// last sent. A NaN sends the builder to the Variants: to LocalTable[i].Value for Local, to
// SentTable[i].Value for Sent.
struct FrameNumbers {
  double Local = std::numeric_limits<double>::quiet_NaN();  // an empty value
  double Sent = 0.0;
};

// In a SentTable: nothing sent yet. Its negative forces a re-send.
inline constexpr double kUnsentMarkerValue = 0.31011971;
Variant UnsentMarker();

// Record of IncomingTable entries: the latest value received from the peer for the channel. The
// frame carries every value as a double, so 16 bytes hold it; it is written into OPC as a VT_R8.
// A channel that has received nothing holds the UnsentMarker's value, never marked Changed.
struct IncomingEntry {
  double Value = kUnsentMarkerValue;
  uint8_t Changed = 0;  // received and not yet written into OPC
};

// The channels of one kind. Entries are "source=destination" in Windows-1251, in the order the
// section delivered them; position i is the channel's identity on both hosts. An entry without
// "=" is all source item and has an empty destination item.
struct ChannelSet {
  std::vector<std::string> List;  // assigned through SetList, which keeps FirstSameSource true
  // The list came from this host's own configuration file, not from the peer's.
  bool OwnList = false;
  // [i]: the position of the first entry whose source item equals SourceItem(i) without regard
  // to case, so that DestinationItem needs no scan of the list.
  std::vector<uint32_t> FirstSameSource;
  uint32_t Count = 0;
  std::vector<ChannelEntry> LocalTable;  // values written through SetLocalValue only
  std::vector<IncomingEntry> IncomingTable;
  std::vector<SentEntry> SentTable;      // read and written through SentValue and SetSentValue
  std::vector<FrameNumbers> Numbers;     // kept in step with LocalTable and SentTable by the above

  // LocalTable[i].Value := value, and Numbers[i].Local with it (NaN for an empty value).
  void SetLocalValue(uint32_t i, Variant value);
  // The channel has no value (its source item was refused, or the list gave its position another
  // source item): LocalTable[i].Value empty, as before any good value was read, so that it puts
  // no record into a frame until a value is stored.
  void ClearLocalValue(uint32_t i) { SetLocalValue(i, Variant()); }
  // The value last sent for channel i: the UnsentMarker before any.
  Variant SentValue(uint32_t i) const;
  // Sets the value last sent for channel i without sending it (a standing NotNumberReported
  // stays); an empty value is kept as such, not as 0.
  void SetSentValue(uint32_t i, const Variant& value);
  // The LocalTable value of channel i has gone out as a number: it is now the value last sent,
  // and a NotNumberReported is over.
  void RecordSent(uint32_t i);
  // Channel i holds no number: its value last sent is kept, NotNumberReported set. Returns
  // whether it was clear, that is whether the channel is to be reported.
  [[nodiscard]] bool ReportNotNumber(uint32_t i);
  // Whether the LocalTable value of channel i differs from the value last sent (SameValue). An
  // empty value recorded as sent (the channel had none when its first value would have been
  // recorded) differs from every value but an empty one, so that the first value goes out, 0
  // included.
  bool Differs(uint32_t i) const;
  // Whether the value last sent for channel i is the UnsentMarker (SameValue).
  bool SentIsUnsentMarker(uint32_t i) const;

  // The OPC item read for channel i: the text of entry i before its first "=".
  std::string_view SourceItem(uint32_t i) const;
  // The OPC item written for channel i: the text after "=" of the first entry whose source item
  // equals SourceItem(i) without regard to case (Windows-1251, Cyrillic included). Constant
  // time through FirstSameSource; a List assigned directly (FirstSameSource not matching its
  // size) is scanned instead.
  std::string_view DestinationItem(uint32_t i) const;

  // List := list, and FirstSameSource computed for it (linear in the list's length). Count and
  // the tables are left to the caller.
  void SetList(std::vector<std::string> list);

 private:
  void RecordSentVariant(uint32_t i);
  bool DiffersAsVariants(uint32_t i) const;
};

// The frame builder runs these for every channel of every frame: two numbers decide, unless
// either value has no comparison number.
inline void ChannelSet::RecordSent(uint32_t i) {
  FrameNumbers& numbers = Numbers[i];
  if (std::isnan(numbers.Local) || std::isnan(numbers.Sent))
    RecordSentVariant(i);
  else
    numbers.Sent = numbers.Local;
}

inline bool ChannelSet::Differs(uint32_t i) const {
  const FrameNumbers numbers = Numbers[i];
  if (numbers.Local == numbers.Sent) return false;
  if (!std::isnan(numbers.Local) && !std::isnan(numbers.Sent)) return true;
  return DiffersAsVariants(i);
}

inline bool ChannelSet::SentIsUnsentMarker(uint32_t i) const {
  const double sent = Numbers[i].Sent;
  return std::isnan(sent) ? SameValue(SentTable[i].Value, UnsentMarker()) : sent == kUnsentMarkerValue;
}

// The items into which the gateway publishes its own status; read once from the own file.
struct DiagnosticSet {
  std::vector<std::string> List;  // "item=anything"
  uint32_t Count = 0;
  std::vector<ChannelEntry> DiagnosticTable;  // [0] StatusFlags, [1] heartbeat second

  std::string_view Item(uint32_t i) const;  // the name part of entry i
};

// The bits of StatusFlags, the byte that tells the operator and the Diagnostic items how the
// gateway stands.
enum class StatusFlag : uint8_t {
  OwnIniChannels = 0x01,
  PeerIniChannels = 0x02,
  TcpConnected = 0x04,
  OpcConnected = 0x08,
  TcpReadError = 0x10,
};

constexpr uint8_t Bit(StatusFlag flag) { return static_cast<uint8_t>(flag); }

// Where the peer's present run started, on this host's steady clock, as one frame tells it: the
// frame's uptime taken from the moments its request was sent and its answer arrived (seen).
struct PeerStartWindow {
  SteadyTime earliest{};
  SteadyTime latest{};
  SteadyTime seen{};
};

// How far this host knows its channel lists to agree with the peer's (gateway/list_agreement.h
// makes every transition and says why they suffice).
struct ListAgreement {
  bool Taken = false;            // the lists have been taken at least once
  bool Taking = false;           // this host is fetching and comparing its lists now
  bool CheckDue = false;         // the peer's run changed: fetch and compare before values flow
  bool OwnFileCheckDue = false;  // compare the own file with the lists in use
  uint64_t PeerRequests = 0;     // channel-list requests of the peer answered so far
  bool PeerTaking = false;       // the peer asked for lists and no frame since has shown it done
  bool AwaitPeerRequests = false;  // this host changed lists it holds: the peer must fetch them
  uint64_t PeerRequestsAtChange = 0;
  SteadyTime ChangedAt{};
  bool HasPeerStart = false;
  PeerStartWindow PeerStart;  // from the last frame that passed its checksum, once HasPeerStart
  uint64_t Generation = 0;    // counts the times the lists in use were replaced
};
constexpr bool Has(uint8_t statusFlags, StatusFlag flag) { return (statusFlags & Bit(flag)) != 0; }

struct GatewayState {
  mutable Mutex ExchangeLock;

  ChannelSet Asynchronous;
  ChannelSet AsynchronousLoaded;
  ChannelSet Synchronous;
  DiagnosticSet Diagnostic;

  uint8_t StatusFlags GUARDED_BY(ExchangeLock) = 0;  // changed only through SetStatusFlag

  // Exchange flags of the start-up alignment (gateway/alignment.h makes every transition).
  bool AwaitFirstValues GUARDED_BY(ExchangeLock) = true;
  bool FirstValuesRead GUARDED_BY(ExchangeLock) = false;
  bool SendLoaded GUARDED_BY(ExchangeLock) = false;
  bool SendAsyncSync GUARDED_BY(ExchangeLock) = false;
  bool WriteLoaded GUARDED_BY(ExchangeLock) = false;
  bool WriteAsyncSync GUARDED_BY(ExchangeLock) = false;
  // Since the slave step: the loaded kind waits until its baseline is recorded.
  bool LoadedBaselinePending GUARDED_BY(ExchangeLock) = false;
  bool LoadedAdvised GUARDED_BY(ExchangeLock) = false;
  bool GroupsCreated GUARDED_BY(ExchangeLock) = false;
  int32_t GroupsReady GUARDED_BY(ExchangeLock) = 0;

  LocalTime StartTime GUARDED_BY(ExchangeLock){};     // shown to the operator
  SteadyTime StartSteady GUARDED_BY(ExchangeLock){};  // the same moment, for the uptime
  double OwnUptime GUARDED_BY(ExchangeLock) = 0.0;
  double PeerUptime GUARDED_BY(ExchangeLock) = 0.0;

  ListAgreement Lists GUARDED_BY(ExchangeLock);

  uint32_t ResendBatch = 0;
  uint32_t ResendPosition = 0;

  Settings settings;

  // The status display's refresh (tray picture, then status menu); empty until a display
  // exists. Called by SetStatusFlag on the main thread, outside the lock.
  std::function<void(uint8_t statusFlags)> OnStatusDisplay;

  ChannelSet& Channels(ChannelKind kind);
  const ChannelSet& Channels(ChannelKind kind) const;
};

// The start values: the alignment at its start (ResetAlignment), StatusFlags 0, GroupsCreated
// cleared, StartTime and StartSteady := now.
void InitialiseState(GatewayState& state, const Clock& clock) EXCLUDES(state.ExchangeLock);

// Whether StatusFlags holds flag now. Any thread; takes the lock.
bool HasStatusFlag(const GatewayState& state, StatusFlag flag) EXCLUDES(state.ExchangeLock);

// Sets (on) or clears one StatusFlags bit, publishes the byte as Diagnostic value 0 (VT_UI1),
// re-arms the alignment while TcpReadError stands, then refreshes the status display.
// Main thread only.
void SetStatusFlag(GatewayState& state, StatusFlag flag, bool on) EXCLUDES(state.ExchangeLock);

// One channel list as taken: its entries, and whether they came from this host's own file.
struct TakenList {
  std::vector<std::string> entries;
  bool own = false;
};
// The lists of the three kinds, in the order of kChannelKinds.
using TakenLists = std::array<TakenList, std::size(kChannelKinds)>;

// How taken lists differ from those in use: the kinds whose entries differ (compared exactly, in
// order), and whether one of those is held, or was held, from the own file. Main thread.
struct ListDifferences {
  std::array<bool, std::size(kChannelKinds)> changed{};
  bool ownHeld = false;
  bool Any() const { return changed[0] || changed[1] || changed[2]; }
};
ListDifferences CompareChannelLists(const GatewayState& state, const TakenLists& taken);

// Puts the lists in place and sizes the tables: positions below both old and new count keep
// their LocalTable entries, except that a position whose source item changed has no value
// (ChannelSet::ClearLocalValue); positions whose entry is the same as before keep their
// IncomingTable and SentTable entries, the others are reset to the UnsentMarker, Changed 0.
// Main thread.
void PlaceChannelLists(GatewayState& state, TakenLists lists) EXCLUDES(state.ExchangeLock);

// Takes the channel list of each kind through fetchSection (which fills the empty list and
// returns true, or returns false when it could not get the list) and puts them in place
// (PlaceChannelLists) as lists of the peer. The lists are taken all three or not at all: after a
// failed fetch no further kind is fetched, nothing changes and the result is false. Main thread.
using SectionFetcher = std::function<bool(const std::string& section, std::vector<std::string>& list)>;
[[nodiscard]] bool LoadChannelSets(GatewayState& state, const SectionFetcher& fetchSection) EXCLUDES(state.ExchangeLock);

// The channels of the three kinds together. Main thread.
size_t TotalChannels(const GatewayState& state);

// Sizes the Diagnostic set from the own file's Diagnostic section entries.
void SizeDiagnosticSet(GatewayState& state, std::vector<std::string> entries);

// Milliseconds from StartSteady to now on the steady clock: the wall clock's New Year and its
// steps (a correction, a change of time zone) never make it wrap or jump, which would set both
// instances older than each other, or neither, and keep a re-armed alignment from completing.
double Uptime(const GatewayState& state, SteadyTime now) REQUIRES(state.ExchangeLock);

}  // namespace velkaro
