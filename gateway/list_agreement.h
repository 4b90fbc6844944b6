// Whether this host's channel lists agree with the peer's. A channel is known by its position in
// its list alone, the same on both hosts, so a value must never be taken, written or sent while
// the two hosts may number the channels differently: it would land in another item.
//
// The frames carry nothing about the lists, and the peer may run an earlier build. Agreement
// therefore rests on what every build does anyway:
//   - A host fetches the peer's lists (SECTION) whenever it takes its own: at every connection,
//     after a lost OPC server, and in every check. The peer's server sees those requests, and they
//     always come before the host's first VALUES request with the lists it took.
//   - While it takes its lists a host answers VALUES with empty frames (this build: Taking; an
//     earlier build: it is not connected yet). A non-empty frame requested after the host's last
//     list request therefore shows the host done with them.
//   - Every frame carries the sender's uptime, so every frame tells when the sender's run started.
//     The run starts anew when the program starts, when its OPC server was lost, and (this build)
//     when it changed a list it holds from its own file: its peer then holds lists that are stale.
//   - A host answers SECTION, for a list it holds from its own file, with the list it uses
//     (AnswerListRequest in gateway/channel_lists.h), so what the peer fetches is what this host
//     numbers its values by; its own file is compared with the lists in use by the checks.
//
// The rules, each a transition below:
//   1. A list request of the peer (NotePeerListRequest) makes PeerTaking: frames built from then
//      on carry the header records only (the peer's numbering may be about to change), and the own
//      file is compared with the lists in use (OwnFileCheckDue) before long.
//   2. A frame that passed its checksum (JudgePeerFrame) ends PeerTaking when it was requested
//      after the peer's last list request. It is compared with the last one: when the peer's run
//      start moved (beyond the clocks' drift and the time the frames took), or when PeerTaking ends
//      or stands at a frame without an earlier frame to compare with, a check is due (CheckDue): no
//      value is taken or
//      sent, and frames are answered empty, until this host has fetched the lists again and
//      compared them (BeginTakingLists ... EndTakingLists). Values of a frame are taken only when
//      the peer's run did not move, no check is due and none runs. The frame that made a check
//      due is taken after the check (ExchangeCycle) when no list request of the peer came since
//      it was requested: the peer's lists were then the same from its frame to the fetch.
//   3. A list that changed from the own file (EndTakingLists with ListChange::OwnHeld) restarts
//      this host's run, which the peer sees in the next frame; values neither go out nor are taken
//      until the peer has fetched the lists again (three list requests after the change) and then
//      sent a frame (AwaitPeerRequests).
// A host that took its lists while the peer used others cannot get values through: the peer's
// requests for them put its own values on hold, and the lists it fetched came from the peer's
// numbering in use. Values received earlier, under the lists both used, wait for their write as
// before; a changed list drops those of the positions whose entry changed.
//
// Threads and the lock: every function here reads or writes state.Lists, so it is called with
// state.ExchangeLock held. NotePeerListRequest runs on a peer-link connection thread,
// AllowedFrameContent in the frame builder on such a thread too, the rest on the main thread.
// None of them calls out.
#pragma once

#include <cstdint>

#include "base/clock.h"
#include "gateway/gateway_state.h"

namespace velkaro {

// A list request of the peer, for one of the channel sections, is being answered.
void NotePeerListRequest(GatewayState& state) REQUIRES(state.ExchangeLock);

// What one VALUES request of this host knew when it was sent.
struct ValuesRequest {
  SteadyTime sent{};
  uint64_t peerRequests = 0;
};
ValuesRequest NoteValuesRequest(const GatewayState& state, SteadyTime now) REQUIRES(state.ExchangeLock);

// For a frame of the peer that passed its checksum, received at `received` with the peer's
// uptime: ends PeerTaking and AwaitPeerRequests where the frame shows the peer done, notes where
// the peer's run started and makes a check due when that moved. Returns whether the frame's
// values may be taken.
[[nodiscard]] bool JudgePeerFrame(GatewayState& state, const ValuesRequest& request, SteadyTime received, double peerUptime)
    REQUIRES(state.ExchangeLock);

// What a frame built now may carry: nothing while this host takes its lists or has a check due,
// the header records alone while the peer's numbering is in doubt, else values.
enum class [[nodiscard]] FrameContent { Nothing, HeaderOnly, Values };
FrameContent AllowedFrameContent(const GatewayState& state) REQUIRES(state.ExchangeLock);
// Whether this host's own lists are in doubt: it takes them, has a check due, or changed a list
// it holds and waits for the peer to fetch it. The peer taking its lists is no doubt of these.
bool OwnListsInDoubt(const GatewayState& state) REQUIRES(state.ExchangeLock);

// Taking the lists: frames are answered empty from BeginTakingLists until EndTakingLists or
// AbandonTakingLists.
void BeginTakingLists(GatewayState& state) REQUIRES(state.ExchangeLock);
// The fetch failed: the lists in use stay, and so does a check that was due.
void AbandonTakingLists(GatewayState& state) REQUIRES(state.ExchangeLock);

// What taking the lists changed.
enum class [[nodiscard]] ListChange {
  None,     // every list as before
  PeerHeld, // lists changed, none of them one this host holds (or held) from its own file
  OwnHeld,  // a list this host holds, or held, from its own file changed
};
// The lists are in place. After a change (not at the first taking) the start-up alignment starts
// again; after a change of a list held from the own file this host's run restarts at `now` and
// values wait until the peer has fetched the lists again.
void EndTakingLists(GatewayState& state, ListChange change, LocalTime now, SteadyTime steadyNow)
    REQUIRES(state.ExchangeLock);

// The peer's fetch of changed lists has been awaited since ChangedAt: true while AwaitPeerRequests.
bool AwaitingPeerRequests(const GatewayState& state) REQUIRES(state.ExchangeLock);

}  // namespace velkaro
