/*
 * Keeps the three channel lists in agreement with the peer's. Take fetches each section through
 * the peer link, compares the result with the lists in use before placing it, and brackets the
 * work with BeginTakingLists and EndTakingLists (or AbandonTakingLists) under state.ExchangeLock.
 * RunDueChecks reads the own configuration file, turns a difference read twice in a row into
 * Lists.CheckDue, and CheckIfDue then runs Take once the peer and the OPC server are there.
 * nextPeriodicCheck_, unconfirmedOwnFile_, awaitedFetchReported_ and brokenAnswerRun_ carry this
 * state from one tick to the next.
 */
#include "gateway/channel_lists.h"

#include <utility>

#include "base/ini_file.h"
#include "base/text_encoding.h"
#include "gateway/event_lines.h"
#include "gateway/list_agreement.h"
#include "link/peer_protocol.h"
#include "link/value_frame.h"

namespace velkaro {

namespace {

// Compares ASCII letters without regard to case, so a section name in any case names its kind; a
// section that matches none gives nullopt.
std::optional<ChannelKind> KindOfSection(const std::string& section) {
  for (const ChannelKind kind : kChannelKinds)
    if (peer_protocol::AsciiUpper(section) == peer_protocol::AsciiUpper(SectionName(kind))) return kind;
  return std::nullopt;
}

// Only the entries are compared, not the own flags: two reads of the file are the same when every
// section lists the same lines.
bool SameEntries(const TakenLists& a, const TakenLists& b) {
  for (size_t k = 0; k < a.size(); ++k)
    if (a[k].entries != b[k].entries) return false;
  return true;
}

}  // namespace

ChannelLists::ChannelLists(GatewayState& state, EventLog& log, Clock& clock, PeerLink& peerLink, OpcConnection& opc,
                           std::filesystem::path configPath)
    : state_(state), log_(log), clock_(clock), peerLink_(peerLink), opc_(opc), configPath_(std::move(configPath)) {}

SectionFetch ChannelLists::Take() {
  {
    MutexLock lock(state_.ExchangeLock);
    BeginTakingLists(state_);
  }
  TakenLists taken;
  for (size_t k = 0; k < taken.size(); ++k) {
    const std::string section = SectionName(kChannelKinds[k]);
    const SectionFetch fetched = peerLink_.GetSection(section, taken[k].entries);
    if (fetched != SectionFetch::Fetched) {
      // brokenAnswerRun_ becomes true only for PeerAnswerBroken, and the line is skipped only when
      // this failure and the one before both broke off; a too-long list is logged each time and
      // ends the run.
      const bool brokenBefore = std::exchange(brokenAnswerRun_, fetched == SectionFetch::PeerAnswerBroken);
      if (!(brokenBefore && brokenAnswerRun_)) LogSectionFailure(section, fetched);
      MutexLock lock(state_.ExchangeLock);
      AbandonTakingLists(state_);
      return fetched;
    }
    // Asked after each section's fetch, so each kind records whether its list came from the own
    // file.
    taken[k].own = peerLink_.OwnListPresent();
  }
  brokenAnswerRun_ = false;

  // Compared before PlaceChannelLists replaces the lists in use, so the differences are against
  // the old lists.
  const ListDifferences differences = CompareChannelLists(state_, taken);
  bool takenBefore;
  {
    MutexLock lock(state_.ExchangeLock);
    // Read before EndTakingLists; on the first take no change is logged and no groups are
    // recreated.
    takenBefore = state_.Lists.Taken;
  }
  PlaceChannelLists(state_, std::move(taken));
  const ListChange change = !differences.Any()     ? ListChange::None
                            : differences.ownHeld ? ListChange::OwnHeld
                                                  : ListChange::PeerHeld;
  bool groupsCreated;
  {
    MutexLock lock(state_.ExchangeLock);
    EndTakingLists(state_, change, clock_.Now(), clock_.SteadyNow());
    groupsCreated = state_.GroupsCreated;
  }
  unconfirmedOwnFile_.reset();
  peerLink_.ExpectFramesUpTo(FrameSize(TotalChannels(state_)));
  if (!takenBefore || change == ListChange::None) return SectionFetch::Fetched;

  for (size_t k = 0; k < differences.changed.size(); ++k) {
    if (differences.changed[k])
      log_.LogEvent(W1251(event_line::kListChanged) + SectionName(kChannelKinds[k]));
  }
  // The items of the groups are those of the old lists.
  if (groupsCreated) opc_.RecreateChannelGroups();
  return SectionFetch::Fetched;
}

void ChannelLists::RunDueChecks() {
  const SteadyTime now = clock_.SteadyNow();
  // The first run only schedules: the periodic read comes five minutes later, not at once.
  if (!nextPeriodicCheck_) nextPeriodicCheck_ = now + kOwnFileCheckInterval;
  bool ownFileDue;
  {
    MutexLock lock(state_.ExchangeLock);
    // A pending unconfirmed difference keeps the read due on every tick, so its confirming read
    // comes on the next tick.
    ownFileDue = state_.Lists.OwnFileCheckDue || unconfirmedOwnFile_ || now >= *nextPeriodicCheck_;
    state_.Lists.OwnFileCheckDue = false;
  }
  if (ownFileDue) {
    nextPeriodicCheck_ = now + kOwnFileCheckInterval;
    std::optional<TakenLists> difference = OwnFileDifference();
    // A file read while an editor writes it may be half there: a difference counts when the
    // next read finds the file the same.
    const bool confirmed = difference && unconfirmedOwnFile_ && SameEntries(*difference, *unconfirmedOwnFile_);
    // A difference that does not match the earlier one replaces it and waits for its own
    // confirmation; no difference clears it. A half-written file read first, then the full one:
    // the second read becomes the candidate and the third confirms it.
    unconfirmedOwnFile_ = confirmed ? std::nullopt : std::move(difference);
    if (confirmed) {
      MutexLock lock(state_.ExchangeLock);
      state_.Lists.CheckDue = true;
    }
  }

  CheckIfDue();
  ReportAwaitedFetch(now);
}

bool ChannelLists::CheckIfDue() {
  bool checkDue;
  uint8_t flags;
  {
    MutexLock lock(state_.ExchangeLock);
    checkDue = state_.Lists.CheckDue;
    flags = state_.StatusFlags;
  }
  const bool peerThere = Has(flags, StatusFlag::TcpConnected) && !Has(flags, StatusFlag::TcpReadError) &&
                         peerLink_.Mode() == LinkMode::Connected;
  // CheckDue is left set when the peer or the OPC server is missing, so the check is retried on a
  // later tick.
  if (!checkDue || !peerThere || !Has(flags, StatusFlag::OpcConnected)) return false;
  const SectionFetch fetched = Take();
  if (fetched == SectionFetch::PeerAnswerBroken) peerLink_.SearchAgain();
  if (fetched != SectionFetch::Fetched) return false;
  if (peerLink_.OwnListPresent()) SetStatusFlag(state_, StatusFlag::OwnIniChannels, true);
  if (peerLink_.PeerListPresent()) SetStatusFlag(state_, StatusFlag::PeerIniChannels, true);
  return true;
}

void ChannelLists::AnswerListRequest(const std::string& section, std::vector<std::string>& entries) {
  const std::optional<ChannelKind> kind = KindOfSection(section);
  // A section that names no channel kind leaves entries as the caller filled them and is not noted
  // as a list request.
  if (!kind) return;
  MutexLock lock(state_.ExchangeLock);
  NotePeerListRequest(state_);
  const ChannelSet& set = state_.Channels(*kind);
  // A section gone from the file is answered as the file has it: the lists are the peer's now.
  if (set.OwnList && !entries.empty()) entries = set.List;
}

std::optional<TakenLists> ChannelLists::OwnFileDifference() const {
  const IniSnapshot file = IniFile(configPath_).Snapshot();
  TakenLists own;
  bool differs = false;
  for (size_t k = 0; k < own.size(); ++k) {
    own[k].entries = file.ReadSection(SectionName(kChannelKinds[k]));
    own[k].own = true;
    // The lists are written by this thread only: they are read here without the lock.
    const ChannelSet& set = state_.Channels(kChannelKinds[k]);
    // A kind not held from the own file differs as soon as the file has any entry for it.
    if (set.OwnList ? own[k].entries != set.List : !own[k].entries.empty()) differs = true;
  }
  if (!differs) return std::nullopt;
  return own;
}

void ChannelLists::ReportAwaitedFetch(SteadyTime now) {
  bool awaiting;
  SteadyTime since;
  {
    MutexLock lock(state_.ExchangeLock);
    awaiting = AwaitingPeerRequests(state_);
    since = state_.Lists.ChangedAt;
  }
  if (!awaiting) {
    awaitedFetchReported_ = false;
    return;
  }
  // One line per stretch of waiting: the flag resets once nothing is awaited, and the line comes
  // only 30 seconds after Lists.ChangedAt.
  if (awaitedFetchReported_ || now - since < kAwaitedFetchReported) return;
  awaitedFetchReported_ = true;
  log_.LogEvent(W1251(event_line::kPeerKeepsOldLists) + peerLink_.PeerHostName() +
                W1251(event_line::kPeerKeepsOldListsTail));
}

void ChannelLists::LogSectionFailure(const std::string& section, SectionFetch failure) {
  const std::string tooLong = W1251(event_line::kTooLongSection) + section + W1251(event_line::kTooLongMore) +
                              std::to_string(kMaxChannelsPerKind) + W1251(event_line::kTooLongChannels);
  switch (failure) {
    case SectionFetch::Fetched:
      break;
    case SectionFetch::OwnListTooLong:
      log_.LogEvent(W1251(event_line::kOwnListTooLong) + tooLong);
      break;
    case SectionFetch::PeerListTooLong:
      log_.LogEvent(W1251(event_line::kPeerListTooLong) + peerLink_.PeerHostName() + tooLong);
      break;
    case SectionFetch::PeerAnswerBroken:
      log_.LogEvent(W1251(event_line::kSectionNotFetched) + section + W1251(event_line::kSectionNotFetchedTail));
      break;
  }
}

}  // namespace velkaro
