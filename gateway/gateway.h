// The gateway's main module: the state, the event log, the peer link, the OPC connection, the
// supervision timer and the exchange timer, with the start-up sequence,
// the supervision tick, the peer link's mode handler and the two ways of stopping.
//
// Threads: every member function runs on the main thread, the one running the event loop. The
// peer link's server threads call BuildFrame on the state (under its ExchangeLock) and write to
// the log; the destructor stops the peer link, so no server thread runs, before the tables go.
//
// Lifetime: clock, loop, factory and notice must outlive the gateway. The gateway never throws;
// the outcome of a run is ExitCode once the event loop has ended (or once Stopping() holds after
// Start, when the stop came before the loop started).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/clock.h"
#include "base/event_loop.h"
#include "gateway/channel_lists.h"
#include "gateway/exchange_cycle.h"
#include "gateway/gateway_state.h"
#include "gateway/growth_watch.h"
#include "gateway/operator_notice.h"
#include "link/peer_link.h"
#include "gateway/opc_connection.h"
#include "gateway/opc_io.h"
#include "opc/opc_server.h"
#include "log/event_log.h"

namespace velkaro {

// Exit statuses of the program.
enum class [[nodiscard]] ExitStatus : int {
  Orderly = 0,
  NoLogFile = 1,        // the log file can be neither opened nor created, or not written in Windows-1251
  NoConfiguration = 2,  // "Отсутствует INI-файл!" and the file's path on a line of its own
  IniConflict = 3,      // "Ошибка в INI-файлах!!! Работа программы невозможна!"
  DamagedConfiguration = 4,  // "Повреждён INI-файл FILE, строка N: ..."
};

class Gateway {
 public:
  Gateway(Clock& clock, EventLoop& loop, opc::OpcServerFactory& factory, OperatorNotice& notice,
          std::filesystem::path configPath);
  ~Gateway();
  Gateway(const Gateway&) = delete;
  Gateway& operator=(const Gateway&) = delete;

  // The start-up sequence: log file, start values, configuration, "Пуск программы", the peer
  // link's wiring and settings, then the OPC connect loop, which starts supervision and the peer
  // link once the server is there. Returns when connected or when a stop ended the start-up.
  void Start();
  // The orderly stop: "Останов программы", connecting stopped, timers off, OPC released, loop
  // ended with status 0. A second request while stopping does nothing.
  void Stop();
  // One supervision tick: CheckConnections, then the diagnostic write.
  void SupervisionTick();
  // Recovers a lost OPC server (one that is gone, or whose status call fails; the status is asked
  // once a second) and turns the peer link's error state into status flags.
  void CheckConnections();
  // The peer link's mode handler: on LinkMode::Connected the channel lists are taken
  // (ChannelLists::Take), the channel groups created and the exchange cycle started. When a list
  // cannot be taken the lists stay as they were and the rest is not done: one event line says
  // why; a list whose answer broke off sends the link back to searching, a list too long leaves
  // supervision to stop the program. Answers that keep breaking off are one run, logged once:
  // until the lists arrive whole, the searches that find the peer again write neither the
  // connection line nor the failure line, and the connection line comes once the lists have
  // arrived.
  void LinkModeChanged(LinkMode mode);

  // Shows the program's status display (the tray icon); called once by Start, right after
  // "Пуск программы", and not at all when the start-up ends before it. Set before Start.
  void OnStatusDisplayStart(std::function<void()> show) { showStatusDisplay_ = std::move(show); }

  bool Stopping() const { return stopping_; }
  ExitStatus ExitCode() const { return exitCode_; }

  // What the operator interface shows (main thread).
  GatewayState& State() { return state_; }
  EventLog& Log() { return log_; }
  PeerLink& Link() { return peerLink_; }

  // Test only: the parts a test steps or inspects directly.
  OpcConnection& Opc() { return opc_; }
  ExchangeCycle& Exchange() { return exchange_; }
  ChannelLists& Lists() { return lists_; }
  Timer& SupervisionTimer() { return *supervisionTimer_; }
  Timer& ExchangeTimer() { return *exchangeTimer_; }

 private:
  // Whether a second has passed since the last status call (true for the first); notes the call.
  bool ServerStatusDue();
  void FatalStop();
  void Terminate(ExitStatus exitCode);
  // One event line per run of connections the peer link refused, each reason.
  void ReportLinkRefusals();
  // One event line per run of exchanges the peer link cut for taking too long, each direction.
  void ReportLinkCuts();
  void OnOpcConnected();

  Clock& clock_;
  EventLoop& loop_;
  OperatorNotice& notice_;
  const std::filesystem::path configPath_;

  GatewayState state_;
  EventLog log_;
  PeerLink peerLink_;  // declared after the state: destroyed (and stopped) before it
  std::unique_ptr<Timer> supervisionTimer_;
  std::unique_ptr<Timer> exchangeTimer_;
  OpcConnection opc_;
  OpcIo io_;
  ChannelLists lists_;
  ExchangeCycle exchange_;

  std::function<void()> showStatusDisplay_;
  bool stopping_ = false;
  ExitStatus exitCode_ = ExitStatus::Orderly;
  GrowthWatch unknownPeerRefusals_;
  GrowthWatch overCapacityRefusals_;
  std::string listenFailureSeen_;
  std::optional<SteadyTime> lastStatusCheck_;
  GrowthWatch incomingCuts_;
  GrowthWatch outgoingCuts_;
};

}  // namespace velkaro
