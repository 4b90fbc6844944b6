// PeerLink: the peer link, through which a gateway finds its peer and talks to it.
//
// Every exchange is one short TCP connection (bytes in link/peer_protocol.h). The link owns a
// server that answers the peer's requests, each connection on a thread of its own, and a client
// that runs this gateway's requests: the probe (greeting only), SECTION (one channel list) and
// VALUES (one value frame, built by the OnValues handler).
//
// Threads. Every member function runs on the main thread, the one that runs the event loop the
// link was created with, and the client operations block it: each connect waits at most
// ConnectTimeout and each wait for bytes at most ReadTimeout (see link/link_settings.h); the
// greeting and the sending of a request must end within ReadTimeout, an answer within its
// transfer allowance (link/transfer_allowance.h: ReadTimeout plus its expected size at the
// slowest link rate; a VALUES answer is expected at most as long as ExpectFramesUpTo says), so
// that a peer trickling bytes cannot hold the main thread for longer. Mode,
// Error, OwnListPresent, PeerListPresent and PeerHostName are read and written on the main
// thread only; the server threads never touch them. The server threads read the configuration
// path and the read time-out (guarded by serverMutex_) and call the OnValues handler (guarded
// by valuesMutex_), so OnValues must never wait for the main thread: two gateways whose main
// threads wait on each other's VALUES then never deadlock.
//
// Server safety. The server answers only its peer: a connection from an address that neither
// RemoteHost nor an AllowedPeers entry resolves to is reset at once without a greeting, so that
// the refused side sees a failed exchange (the names are resolved again at each Start and search
// tick). SECTION is answered only for the three channel sections, any other name like a missing
// section (count 0). A connection whose whole request (command line and section name) does not
// arrive within ReadTimeout of its start, whose answer is not taken within its transfer
// allowance, or that sends a line over 16384 characters, is closed. At most kMaxConnections are
// served at once; more are reset at once. Bytes a client sends beyond its request are read and
// dropped before the close (at most 1 MiB, within ReadTimeout), so that they do not reset the
// connection and the answer with it. A SECTION answer, built whole from the file on its thread,
// has the server give freed memory back once it serves nothing (ConnectionServer), as a burst of
// connections does. The link writes no log: its owner reads RefusedConnections, Cuts and
// ListenFailure and logs them.
//
// Failures never throw: a failed client operation shows in Error (socket errors, time-outs
// included) or in its result; a failed connection on the server ends that connection only.
//
// Lifetime: the event loop must outlive the link. Stop (also run by the destructor) stops
// listening, shuts the open connections down and joins every server thread; once it returns,
// no server code and no OnValues runs.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/byte_buffer.h"
#include "base/event_loop.h"
#include "base/mutex.h"
#include "base/shared_mutex.h"
#include "base/thread_annotations.h"
#include "link/buffer_pool.h"
#include "link/connection_server.h"
#include "link/link_settings.h"
#include "link/tcp_socket.h"

namespace velkaro {

enum class LinkMode : uint8_t {
  Stopped = 0,
  Searching = 1,
  Connected = 2,
};

enum class LinkError : int32_t {
  None = 0,
  IniConflict = 1,
  ReadError = 2,
  ConnectError = 3,
};

// What one GetSection call came to.
enum class [[nodiscard]] SectionFetch : uint8_t {
  Fetched,           // the list holds the section; Error None, or IniConflict when both or neither
                     // file has entries
  OwnListTooLong,    // the own file's section has more than kMaxChannelsPerKind entries
  PeerListTooLong,   // the peer's whole answer has more than kMaxChannelsPerKind entries
  PeerAnswerBroken,  // no whole answer from the peer: no connection or greeting, a socket error or
                     // time-out part-way, a count beyond kMaxSectionCount, fewer entries than counted
};

class PeerLink {
 public:
  using ModeChangeEvent = std::function<void(LinkMode mode)>;
  // Fills the empty stream with the answer to VALUES; runs on a connection thread, possibly on
  // several at once and at the same time as the main thread.
  using ValuesEvent = std::function<void(ByteBuffer& stream)>;
  // Sees a SECTION request for a channel section before it is answered: entries hold the
  // section as the configuration file has it, and the handler may replace them. Runs as
  // ValuesEvent does.
  using ListRequestEvent = std::function<void(const std::string& section, std::vector<std::string>& entries)>;

  static constexpr size_t kMaxConnections = 16;

  // Creates the server (not listening) and the search timer (5000 ms, disabled); Mode is
  // LinkMode::Stopped, Error LinkError::None.
  explicit PeerLink(EventLoop& loop);
  ~PeerLink();
  PeerLink(const PeerLink&) = delete;
  PeerLink& operator=(const PeerLink&) = delete;

  // Sets the handler raised by SetMode; may stay unset.
  void OnModeChange(ModeChangeEvent handler);
  // Sets the handler that builds the answer to VALUES; unset, VALUES is answered with no bytes.
  // Waits for OnValues calls running at that moment.
  void OnValues(ValuesEvent handler);
  // Sets the handler of SECTION requests for channel sections; unset, the file's entries are the
  // answer. Waits for OnListRequest calls running at that moment.
  void OnListRequest(ListRequestEvent handler);

  // Reads section TCP/IP of the configuration file at iniPath, which SECTION requests and
  // GetSection read afresh each time.
  void LoadSettings(const std::string& iniPath);

  // Listens on LocalPort (again, if it failed before), reports LinkMode::Searching, probes at once and,
  // unless the peer answered, enables the search timer.
  void Start();
  // One probe: true when the peer greeted (Error := LinkError::None). A socket error sets
  // LinkError::ConnectError; a close by the peer or a greeting without "HELLO" leaves Error unchanged.
  [[nodiscard]] bool Probe();
  // The search timer's handler: retries listening if needed, then probes; connected on success,
  // else the timer is enabled again.
  void SearchTimerTick();
  // Stores the mode and raises OnModeChange, also when the mode does not change.
  void SetMode(LinkMode mode);
  // Fills list with the section's entries: the own file's when it has any, else the peer's.
  // Error becomes LinkError::IniConflict when both or neither have entries, else LinkError::None.
  // Only a whole answer of the peer counts: when the peer's answer breaks (PeerAnswerBroken),
  // Error becomes LinkError::ConnectError. A list over kMaxChannelsPerKind entries, in either
  // file, is refused as an error of the configuration files: Error becomes LinkError::IniConflict.
  // Unless Fetched, list is left empty and OwnListPresent and PeerListPresent keep their values.
  SectionFetch GetSection(const std::string& section, std::vector<std::string>& list);
  // Appends the peer's answer to VALUES to stream. Error := LinkError::None when the answer was read to
  // its end, LinkError::ReadError on a socket error (stream then holds what had arrived).
  void RequestValues(ByteBuffer& stream);
  // Marks the link as broken: Error := LinkError::ConnectError.
  void Disconnect();
  // Reports LinkMode::Searching and enables the search timer, so that the peer is probed again
  // after SearchInterval (never when that is 0) and, found, reported LinkMode::Connected anew.
  // For the owner when it cannot use the connection just reported (a channel list did not
  // arrive whole); may be called from within the OnModeChange handler.
  void SearchAgain();
  // Stops the search timer and the server, joining every server thread.
  void Stop();

  LinkMode Mode() const { return mode_; }
  LinkError Error() const { return error_; }
  bool OwnListPresent() const { return ownListPresent_; }
  bool PeerListPresent() const { return peerListPresent_; }
  const std::string& PeerHostName() const { return peerHostName_; }

  // Why the last attempt to listen failed, naming the port ("LocalPort 8090: Address already in
  // use"); "" while listening or before the first attempt.
  const std::string& ListenFailure() const { return listenFailure_; }
  // Connections reset without an answer: from unknown addresses, or beyond kMaxConnections.
  ConnectionServer::Refusals RefusedConnections() const { return server_.RefusalCounts(); }

  // Exchanges cut because they did not end in their time: incoming ones of the server, whose
  // request did not arrive or whose answer was not taken; outgoing ones of the client, whose
  // greeting or answer did not arrive. Counts since creation.
  struct CutExchanges {
    uint64_t incoming = 0;
    uint64_t outgoing = 0;
  };
  CutExchanges Cuts() const { return {incomingCuts_.load(), outgoingCuts_}; }
  // The largest value frame the channel lists give (FrameSize in link/value_frame.h): a VALUES
  // answer is allowed TransferAllowance(ReadTimeout, frameBytes), and answer buffers above it
  // are not kept for reuse. Until called: a frame without channels.
  void ExpectFramesUpTo(size_t frameBytes);

  // Test only.
  const Timer& SearchTimer() const { return *searchTimer_; }
  // The port listened on, or 0.
  uint16_t ListeningPort() const { return server_.Port(); }

 private:
  // The server's handling of one accepted connection, on that connection's thread.
  void ServeConnection(TcpSocket& connection);
  IoOutcome AnswerSection(TcpSocket& connection, std::chrono::milliseconds wait);
  IoOutcome AnswerValues(TcpSocket& connection, std::chrono::milliseconds wait);
  // Sends a whole answer within its transfer allowance, as the last bytes of the connection.
  static IoOutcome SendAnswer(TcpSocket& connection, std::span<const uint8_t> answer, std::chrono::milliseconds wait);
  bool IsAllowedPeer(const std::string& address) const EXCLUDES(serverMutex_);
  // The configuration file's path, which the main thread may change meanwhile. Any thread.
  std::string IniPath() const EXCLUDES(serverMutex_);

  // Client side: connects and reads the greeting; Ok only when the greeting holds "HELLO",
  // ClosedByPeer for a close or a greeting without it, else the socket error.
  IoOutcome OpenExchange(TcpSocket& socket);
  // True when the peer's whole answer arrived into peerList.
  [[nodiscard]] bool FetchPeerSection(const std::string& section, std::vector<std::string>& peerList);
  IoOutcome ReadSectionAnswer(TcpSocket& socket, const std::string& section, std::vector<std::string>& peerList);
  // Counts a client operation that ended at its deadline; gives outcome back.
  IoOutcome NoteOutgoing(IoOutcome outcome);
  void TryListen();
  void RefreshAllowedPeers();

  std::unique_ptr<Timer> searchTimer_;
  ModeChangeEvent onModeChange_;
  LinkSettings settings_;
  std::string peerHostName_;
  std::vector<Ipv4Address> peerAddresses_;  // RemoteHost's, resolved by the client when empty
  std::string listenFailure_;
  LinkMode mode_ = LinkMode::Stopped;
  LinkError error_ = LinkError::None;
  bool ownListPresent_ = false;
  bool peerListPresent_ = false;
  size_t expectedFrameBytes_;
  uint64_t outgoingCuts_ = 0;
  std::atomic<uint64_t> incomingCuts_{0};  // counted by the server threads

  // What the server threads read of the main thread's settings.
  mutable Mutex serverMutex_;
  std::string iniPath_ GUARDED_BY(serverMutex_);
  std::chrono::milliseconds serverWait_ GUARDED_BY(serverMutex_){2000};
  std::vector<std::string> allowedAddresses_ GUARDED_BY(serverMutex_);

  // Held shared while the handler is called, exclusively while it is set.
  SharedMutex valuesMutex_;
  ValuesEvent onValues_ GUARDED_BY(valuesMutex_);
  SharedMutex listRequestMutex_;
  ListRequestEvent onListRequest_ GUARDED_BY(listRequestMutex_);

  BufferPool answerBuffers_;
  ConnectionServer server_;  // last: stopped first, while everything its threads use still lives
};

}  // namespace velkaro
