#include "gateway/gateway_state.h"

#include <array>
#include <iterator>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "base/text_encoding.h"
#include "gateway/alignment.h"

namespace velkaro {

namespace {

std::string_view NamePart(std::string_view entry) { return entry.substr(0, entry.find('=')); }

constexpr double kNoNumber = std::numeric_limits<double>::quiet_NaN();

std::string_view ValuePart(std::string_view entry) {
  const size_t equals = entry.find('=');
  return equals == std::string_view::npos ? std::string_view() : entry.substr(equals + 1);
}

}  // namespace

Variant UnsentMarker() { return Variant::R8(kUnsentMarkerValue); }

std::string_view ChannelSet::SourceItem(uint32_t i) const { return NamePart(List.at(i)); }

std::string_view ChannelSet::DestinationItem(uint32_t i) const {
  if (FirstSameSource.size() == List.size()) return ValuePart(List.at(FirstSameSource.at(i)));
  const std::string_view source = SourceItem(i);
  for (uint32_t j = 0;; ++j)
    if (SameText1251(NamePart(List[j]), source)) return ValuePart(List[j]);  // j == i matches at last
}

void ChannelSet::SetList(std::vector<std::string> list) {
  std::vector<uint32_t> firstSame(list.size());
  std::unordered_map<std::string_view, uint32_t, FoldedHash1251, SameText1251Equal> firstBySource;
  firstBySource.reserve(list.size());
  for (uint32_t i = 0; i < list.size(); ++i) firstSame[i] = firstBySource.try_emplace(NamePart(list[i]), i).first->second;
  List = std::move(list);
  FirstSameSource = std::move(firstSame);
}

void ChannelSet::SetLocalValue(uint32_t i, Variant value) {
  Numbers[i].Local = value.isEmpty() ? kNoNumber : value.ComparisonNumber();
  LocalTable[i].Value = std::move(value);
}

Variant ChannelSet::SentValue(uint32_t i) const {
  const double sent = Numbers[i].Sent;
  return std::isnan(sent) ? SentTable[i].Value : Variant::R8(sent);
}

void ChannelSet::SetSentValue(uint32_t i, const Variant& value) {
  FrameNumbers& numbers = Numbers[i];
  SentEntry& entry = SentTable[i];
  const double number = value.isEmpty() ? kNoNumber : value.ComparisonNumber();
  // A standing report stays with the Variant form, which holds its flag.
  if (std::isnan(number) || (std::isnan(numbers.Sent) && entry.NotNumberReported)) {
    entry.Value = value;
    numbers.Sent = kNoNumber;
    return;
  }
  if (std::isnan(numbers.Sent)) entry = SentEntry{};
  numbers.Sent = number;
}

bool ChannelSet::DiffersAsVariants(uint32_t i) const {
  const Variant& local = LocalTable[i].Value;
  const Variant sent = SentValue(i);
  if (sent.isEmpty()) return !local.isEmpty();
  return !SameValue(local, sent);
}

void ChannelSet::RecordSentVariant(uint32_t i) {
  FrameNumbers& numbers = Numbers[i];
  if (std::isnan(numbers.Local))
    SentTable[i] = SentEntry{LocalTable[i].Value};
  else
    SentTable[i] = SentEntry{};
  numbers.Sent = numbers.Local;
}

bool ChannelSet::ReportNotNumber(uint32_t i) {
  FrameNumbers& numbers = Numbers[i];
  SentEntry& entry = SentTable[i];
  if (!std::isnan(numbers.Sent)) {
    entry.Value = Variant::R8(numbers.Sent);  // compares as the number did
    numbers.Sent = kNoNumber;
  } else if (entry.NotNumberReported) {
    return false;
  }
  entry.NotNumberReported = true;
  return true;
}

std::string_view DiagnosticSet::Item(uint32_t i) const { return NamePart(List.at(i)); }

ChannelSet& GatewayState::Channels(ChannelKind kind) {
  return const_cast<ChannelSet&>(std::as_const(*this).Channels(kind));
}

const ChannelSet& GatewayState::Channels(ChannelKind kind) const {
  switch (kind) {
    case ChannelKind::AsynchronousLoaded:
      return AsynchronousLoaded;
    case ChannelKind::Synchronous:
      return Synchronous;
    case ChannelKind::Asynchronous:
      break;
  }
  return Asynchronous;
}

void InitialiseState(GatewayState& state, const Clock& clock) {
  const LocalTime now = clock.Now();
  const SteadyTime steadyNow = clock.SteadyNow();
  MutexLock lock(state.ExchangeLock);
  ResetAlignment(state);
  state.StatusFlags = 0;
  state.GroupsCreated = false;
  state.StartTime = now;
  state.StartSteady = steadyNow;
}

bool HasStatusFlag(const GatewayState& state, StatusFlag flag) {
  MutexLock lock(state.ExchangeLock);
  return Has(state.StatusFlags, flag);
}

void SetStatusFlag(GatewayState& state, StatusFlag flag, bool on) {
  uint8_t flags;
  {
    MutexLock lock(state.ExchangeLock);
    const uint8_t bit = Bit(flag);
    state.StatusFlags = on ? static_cast<uint8_t>(state.StatusFlags | bit) : static_cast<uint8_t>(state.StatusFlags & ~bit);
    flags = state.StatusFlags;
    if (!state.Diagnostic.DiagnosticTable.empty()) state.Diagnostic.DiagnosticTable[0].Value = Variant::UI1(flags);
    // Any change made while a read error stands re-arms the alignment, whichever bit it is.
    if (Has(flags, StatusFlag::TcpReadError)) ArmAlignment(state);
  }
  // The display refresh runs on every call, also when the byte did not change.
  if (state.OnStatusDisplay) state.OnStatusDisplay(flags);
}

ListDifferences CompareChannelLists(const GatewayState& state, const TakenLists& taken) {
  ListDifferences differences;
  for (size_t k = 0; k < taken.size(); ++k) {
    const ChannelSet& set = state.Channels(kChannelKinds[k]);
    differences.changed[k] = set.List != taken[k].entries;
    if (differences.changed[k] && (set.OwnList || taken[k].own)) differences.ownHeld = true;
  }
  return differences;
}

void PlaceChannelLists(GatewayState& state, TakenLists lists) {
  // Indexing is linear in the list: it happens outside the lock.
  std::array<ChannelSet, std::size(kChannelKinds)> fresh;
  for (size_t k = 0; k < fresh.size(); ++k) fresh[k].SetList(std::move(lists[k].entries));
  // The old lists leave with `fresh`, after the lock is released.
  for (size_t k = 0; k < fresh.size(); ++k) {
    const ChannelKind kind = kChannelKinds[k];
    MutexLock lock(state.ExchangeLock);
    ChannelSet& set = state.Channels(kind);
    set.List.swap(fresh[k].List);
    set.FirstSameSource.swap(fresh[k].FirstSameSource);
    set.OwnList = lists[k].own;
    const ChannelSet& previous = fresh[k];
    set.Count = static_cast<uint32_t>(set.List.size());
    set.LocalTable.resize(set.Count);
    set.IncomingTable.resize(set.Count);
    set.SentTable.resize(set.Count);
    set.Numbers.resize(set.Count);
    for (uint32_t i = 0; i < set.Count; ++i) {
      const bool existed = i < previous.List.size();
      // A channel whose entry is the same as before keeps the peer's value still waiting to be
      // written (the peer sent it once and counts it as sent) and what it last sent itself; the
      // lists are fetched again each time the peer is found again, also after a lost OPC server.
      if (existed && previous.List[i] == set.List[i]) continue;
      set.IncomingTable[i] = IncomingEntry{};
      set.SentTable[i] = SentEntry{};
      set.Numbers[i].Sent = kUnsentMarkerValue;
      // The value kept at the position was read from another item.
      if (existed && previous.SourceItem(i) != set.SourceItem(i)) set.ClearLocalValue(i);
    }
  }
}

bool LoadChannelSets(GatewayState& state, const SectionFetcher& fetchSection) {
  // Fetching may reach the peer over the network: it happens outside the lock.
  TakenLists taken;
  for (size_t k = 0; k < taken.size(); ++k) {
    if (!fetchSection(SectionName(kChannelKinds[k]), taken[k].entries)) return false;
  }
  PlaceChannelLists(state, std::move(taken));
  return true;
}

size_t TotalChannels(const GatewayState& state) {
  return size_t{state.Asynchronous.Count} + state.AsynchronousLoaded.Count + state.Synchronous.Count;
}

void SizeDiagnosticSet(GatewayState& state, std::vector<std::string> entries) {
  DiagnosticSet& diagnostic = state.Diagnostic;
  diagnostic.Count = static_cast<uint32_t>(entries.size());
  diagnostic.List = std::move(entries);
  diagnostic.DiagnosticTable.assign(diagnostic.Count, ChannelEntry{});
}

double Uptime(const GatewayState& state, SteadyTime now) {
  return static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(now - state.StartSteady).count());
}

}  // namespace velkaro
