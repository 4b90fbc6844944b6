// ChannelLists: the channel lists the gateway numbers its channels by, kept in agreement with the
// peer's (the rules are gateway/list_agreement.h).
//
//   Take               when the peer is found (LinkMode::Connected), and as the check below: fetches
//                      the three lists (own file first, else the peer's), puts them in place and,
//                      when one changed since they were last taken, logs "Изменён список каналов в
//                      секции S" for each, creates the channel groups anew and starts the alignment
//                      again; a changed list held from the own file also restarts this host's run.
//   RunDueChecks       first thing in every exchange tick: the own file is compared with the lists
//                      in use when the peer asked for lists and every five minutes (a difference
//                      read twice in a row makes a check due); a check that is due is made by Take
//                      once the OPC server and the peer are there. While the peer has not fetched
//                      lists this host changed for half a minute, one line says so.
//   AnswerListRequest  the peer's SECTION request for a channel section, on a connection thread:
//                      noted (NotePeerListRequest), and answered with the list in use when this
//                      host holds it from its own file and the file still has the section, so that
//                      the peer fetches the numbering this host sends its values by.
//
// Threads: AnswerListRequest runs on the peer link's connection threads and takes
// state.ExchangeLock; everything else runs on the main thread and holds the lock only around the
// state it changes, never across a network, OPC or file call. Everything given at construction
// must outlive the object.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "gateway/gateway_state.h"
#include "gateway/opc_connection.h"
#include "link/peer_link.h"
#include "log/event_log.h"

namespace velkaro {

class ChannelLists {
 public:
  static constexpr std::chrono::minutes kOwnFileCheckInterval{5};
  static constexpr std::chrono::seconds kAwaitedFetchReported{30};

  ChannelLists(GatewayState& state, EventLog& log, Clock& clock, PeerLink& peerLink, OpcConnection& opc,
               std::filesystem::path configPath);

  // Fetches and places the lists (see above). Unless the result is SectionFetch::Fetched, one
  // line says why and the lists in use stay; answers that keep breaking off are one run, and only
  // its first writes the line.
  SectionFetch Take();
  // Whether the last lists asked for broke off, with no list arriving whole since.
  bool InBrokenAnswerRun() const { return brokenAnswerRun_; }
  // The checks that are due (see above). A check whose peer answer broke off sends the link back
  // to searching, as at a connection.
  void RunDueChecks();
  // Makes the check that is due, when the OPC server and the peer are there; true when it took
  // the lists.
  bool CheckIfDue();
  // The peer link's list-request handler (see above).
  void AnswerListRequest(const std::string& section, std::vector<std::string>& entries);

 private:
  // The own file's channel sections, when they differ from the lists held from it.
  std::optional<TakenLists> OwnFileDifference() const;
  void LogSectionFailure(const std::string& section, SectionFetch failure);
  void ReportAwaitedFetch(SteadyTime now);

  GatewayState& state_;
  EventLog& log_;
  Clock& clock_;
  PeerLink& peerLink_;
  OpcConnection& opc_;
  const std::filesystem::path configPath_;

  std::optional<SteadyTime> nextPeriodicCheck_;
  // A difference of the own file read once, to be read again before it counts.
  std::optional<TakenLists> unconfirmedOwnFile_;
  bool awaitedFetchReported_ = false;
  bool brokenAnswerRun_ = false;
};

}  // namespace velkaro
