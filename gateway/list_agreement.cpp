#include "gateway/list_agreement.h"

#include <chrono>
#include <cmath>
#include <optional>

#include "gateway/alignment.h"

namespace velkaro {

namespace {

using std::chrono::milliseconds;

// A host that takes its lists asks for the three channel sections, one request each, in order.
constexpr uint64_t kListRequestsPerTaking = 3;

// The uptime in a frame is whole milliseconds, cut (this build) or the difference of two readings
// cut to milliseconds (earlier builds); the window gets that much room on either side.
constexpr milliseconds kUptimeRounding{2};
// Two readings of one run differ by the drift of the two clocks over the time between them. Quartz
// clocks keep well within 0.1 %, and so do wall clocks slewed by a time service.
constexpr double kClockDriftBound = 1e-3;
// Uptimes beyond a thousand years are no uptimes.
constexpr double kLongestUptimeMs = 1000.0 * 365 * 24 * 3600 * 1000;

// When the peer's run started, as a frame requested at `sent` and received at `received`, built
// somewhere between, tells it.
std::optional<PeerStartWindow> StartWindow(SteadyTime sent, SteadyTime received, double uptimeMs) {
  if (!std::isfinite(uptimeMs) || std::fabs(uptimeMs) > kLongestUptimeMs) return std::nullopt;
  const auto uptime =
      std::chrono::duration_cast<SteadyTime::duration>(std::chrono::duration<double, std::milli>(uptimeMs));
  return PeerStartWindow{sent - uptime - kUptimeRounding, received - uptime + kUptimeRounding, received};
}

// Whether two windows can tell of one run: they overlap, allowing for the drift of the clocks
// over the time between the two frames.
bool SameRun(const PeerStartWindow& before, const PeerStartWindow& now) {
  const auto apart = now.seen > before.seen ? now.seen - before.seen : before.seen - now.seen;
  const auto drift =
      std::chrono::duration_cast<SteadyTime::duration>(std::chrono::duration<double>(apart) * kClockDriftBound);
  return now.earliest <= before.latest + drift && before.earliest <= now.latest + drift;
}

}  // namespace

void NotePeerListRequest(GatewayState& state) {
  ListAgreement& lists = state.Lists;
  ++lists.PeerRequests;
  lists.PeerTaking = true;
  lists.OwnFileCheckDue = true;
}

ValuesRequest NoteValuesRequest(const GatewayState& state, SteadyTime now) {
  return {.sent = now, .peerRequests = state.Lists.PeerRequests};
}

bool JudgePeerFrame(GatewayState& state, const ValuesRequest& request, SteadyTime received, double peerUptime) {
  ListAgreement& lists = state.Lists;
  // Requested after the peer's last list request, the frame was built once the peer had its lists
  // in place: it answers empty frames while it takes them.
  const bool builtAfterPeerTook = request.peerRequests == lists.PeerRequests;
  bool peerTakingEnded = false;
  if (lists.PeerTaking && builtAfterPeerTook) {
    lists.PeerTaking = false;
    peerTakingEnded = true;
  }
  if (lists.AwaitPeerRequests && builtAfterPeerTook &&
      lists.PeerRequests - lists.PeerRequestsAtChange >= kListRequestsPerTaking)
    lists.AwaitPeerRequests = false;

  const std::optional<PeerStartWindow> window = StartWindow(request.sent, received, peerUptime);
  bool runMoved = true;
  if (window) {
    // Without an earlier frame nothing tells whether a peer that asked for lists (since this
    // host's server listens, so maybe after this host fetched its lists) changed its own: the
    // frame must not become the one later frames are compared with before a check.
    runMoved = lists.HasPeerStart ? !SameRun(lists.PeerStart, *window) : peerTakingEnded || lists.PeerTaking;
    lists.PeerStart = *window;
    lists.HasPeerStart = true;
  }
  if (runMoved) lists.CheckDue = true;
  return !runMoved && !lists.CheckDue && !lists.Taking && !lists.AwaitPeerRequests;
}

FrameContent AllowedFrameContent(const GatewayState& state) {
  const ListAgreement& lists = state.Lists;
  if (lists.Taking || lists.CheckDue) return FrameContent::Nothing;
  if (lists.PeerTaking || lists.AwaitPeerRequests) return FrameContent::HeaderOnly;
  return FrameContent::Values;
}

bool OwnListsInDoubt(const GatewayState& state) {
  const ListAgreement& lists = state.Lists;
  return lists.Taking || lists.CheckDue || lists.AwaitPeerRequests;
}

void BeginTakingLists(GatewayState& state) { state.Lists.Taking = true; }

void AbandonTakingLists(GatewayState& state) { state.Lists.Taking = false; }

void EndTakingLists(GatewayState& state, ListChange change, LocalTime now, SteadyTime steadyNow) {
  ListAgreement& lists = state.Lists;
  const bool takenBefore = lists.Taken;
  lists.Taking = false;
  lists.Taken = true;
  lists.CheckDue = false;
  lists.OwnFileCheckDue = false;
  if (change == ListChange::None) return;
  ++lists.Generation;
  if (!takenBefore) return;
  ResetAlignment(state);
  if (change != ListChange::OwnHeld) return;
  // The peer holds the lists it fetched from this host: a new run tells it to fetch them again.
  state.StartTime = now;
  state.StartSteady = steadyNow;
  lists.AwaitPeerRequests = true;
  lists.PeerRequestsAtChange = lists.PeerRequests;
  lists.ChangedAt = steadyNow;
}

bool AwaitingPeerRequests(const GatewayState& state) { return state.Lists.AwaitPeerRequests; }

}  // namespace velkaro
