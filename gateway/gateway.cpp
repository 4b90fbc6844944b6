#include "gateway/gateway.h"

#include <system_error>
#include <utility>

#include "gateway/event_lines.h"
#include "base/ini_file.h"
#include "gateway/configuration.h"
#include "base/text_encoding.h"
#include "link/value_frame.h"
#include "gateway/build_frame.h"

namespace velkaro {

using namespace std::chrono_literals;

namespace {
constexpr auto kTimerInterval = 100ms;
// How often supervision asks the OPC server for its status: a dead server is noticed within
// about a second whatever the channels, for one short call a second.
constexpr auto kServerStatusInterval = 1s;
}

Gateway::Gateway(Clock& clock, EventLoop& loop, opc::OpcServerFactory& factory, OperatorNotice& notice,
                 std::filesystem::path configPath)
    : clock_(clock),
      loop_(loop),
      notice_(notice),
      configPath_(std::move(configPath)),
      log_(LogFileName(configPath_), clock),
      peerLink_(loop),
      supervisionTimer_(loop.CreateTimer([this] { SupervisionTick(); })),
      exchangeTimer_(loop.CreateTimer([this] { exchange_.ExchangeTick(); })),
      opc_(state_, log_, clock, loop, factory, *exchangeTimer_, [this] { OnOpcConnected(); }),
      io_(state_, log_, clock, opc_, [this] { peerLink_.Disconnect(); }),
      lists_(state_, log_, clock, peerLink_, opc_, configPath_),
      exchange_(state_, log_, clock, *exchangeTimer_, peerLink_, opc_, io_, lists_) {}

Gateway::~Gateway() {
  // The frame builder reads the tables from the server threads: they end before the tables do.
  peerLink_.Stop();
}

void Gateway::Start() {
  if (!log_.Open()) {
    notice_.Error("Невозможно открыть или создать протокол " + log_.FileName());
    Terminate(ExitStatus::NoLogFile);
    return;
  }
  InitialiseState(state_, clock_);

  std::error_code error;
  if (!std::filesystem::exists(configPath_, error)) {
    // The box's own words, then the file the operator has to provide, on a line of its own.
    notice_.Warning("Отсутствует INI-файл!\n" + Utf8FromPath(configPath_));
    Terminate(ExitStatus::NoConfiguration);
    return;
  }
  // A damaged file would read as defaults nobody chose: the program stops before it uses any.
  if (const std::optional<ini::Damage> damage = IniFile(configPath_).FindDamage()) {
    notice_.Error("Повреждён INI-файл " + Utf8FromPath(configPath_) + ", строка " + std::to_string(damage->line) + ": " +
                  damage->what);
    Terminate(ExitStatus::DamagedConfiguration);
    return;
  }
  ReadConfiguration(state_, configPath_);
  const Settings& settings = state_.settings;
  log_.SetSizeLimit(settings.LogSizeLimit);
  log_.SetTraceSelection(settings.LogSignal, settings.LoggedSignal, settings.LogDetailization);

  log_.LogEvent(W1251(event_line::kProgramStart));
  if (showStatusDisplay_) showStatusDisplay_();

  supervisionTimer_->SetInterval(0ms);
  exchangeTimer_->SetInterval(0ms);
  peerLink_.OnModeChange([this](LinkMode mode) { LinkModeChanged(mode); });
  peerLink_.OnValues([this](ByteBuffer& stream) { BuildFrame(state_, log_, clock_, stream); });
  peerLink_.OnListRequest(
      [this](const std::string& section, std::vector<std::string>& entries) { lists_.AnswerListRequest(section, entries); });
  peerLink_.LoadSettings(configPath_.string());

  opc_.ConnectOpc();
}

void Gateway::OnOpcConnected() {
  supervisionTimer_->SetInterval(kTimerInterval);
  supervisionTimer_->SetEnabled(true);
  peerLink_.Start();
}

void Gateway::Stop() {
  if (stopping_) return;
  log_.LogEvent(W1251(event_line::kProgramStop));
  opc_.SetStopConnecting(true);
  supervisionTimer_->SetEnabled(false);
  exchangeTimer_->SetEnabled(false);
  opc_.Shutdown();
  Terminate(ExitStatus::Orderly);
}

void Gateway::SupervisionTick() {
  supervisionTimer_->SetEnabled(false);
  CheckConnections();
  if (stopping_) return;
  ReportLinkRefusals();
  ReportLinkCuts();
  io_.WriteDiagnostics();
  if (!stopping_) supervisionTimer_->SetEnabled(true);
}

void Gateway::CheckConnections() {
  // A server whose status call fails is lost, also where no read or diagnostic write would have
  // found it out (the peer away, so no Synchronous read, and fewer than two Diagnostic items).
  bool lost = !opc_.Server();
  if (!lost && ServerStatusDue()) lost = !opc_.ServerAnswers();
  if (lost) {
    opc_.RecoverOpc();  // nothing while this tick runs inside a recovery's dispatch
    if (stopping_) return;
  }

  switch (peerLink_.Error()) {
    case LinkError::None:
      break;
    case LinkError::IniConflict:
      FatalStop();
      break;
    case LinkError::ReadError:
      SetStatusFlag(state_, StatusFlag::TcpReadError, true);
      break;
    case LinkError::ConnectError:
      SetStatusFlag(state_, StatusFlag::TcpConnected, false);
      break;
  }
}

bool Gateway::ServerStatusDue() {
  const SteadyTime now = clock_.SteadyNow();
  if (lastStatusCheck_ && now - *lastStatusCheck_ < kServerStatusInterval) return false;
  lastStatusCheck_ = now;
  return true;
}

void Gateway::FatalStop() {
  log_.LogEvent(W1251(event_line::kIniConflict));
  SetStatusFlag(state_, StatusFlag::OwnIniChannels, true);
  SetStatusFlag(state_, StatusFlag::PeerIniChannels, true);
  SetStatusFlag(state_, StatusFlag::OpcConnected, false);
  notice_.Error("Ошибка в INI-файлах!!! Работа программы невозможна!");
  opc_.Shutdown();
  Terminate(ExitStatus::IniConflict);
}

void Gateway::Terminate(ExitStatus exitCode) {
  stopping_ = true;
  exitCode_ = exitCode;
  loop_.Quit(static_cast<int>(exitCode));
}

void Gateway::LinkModeChanged(LinkMode mode) {
  if (mode == LinkMode::Searching) {
    SetStatusFlag(state_, StatusFlag::TcpConnected, false);
    return;
  }
  if (mode != LinkMode::Connected) return;

  // A peer whose lists keep breaking off is found again at every search: the run of such
  // answers is reported once (ChannelLists), and the connection line waits for the lists to
  // arrive whole.
  const bool brokenBefore = lists_.InBrokenAnswerRun();
  if (!brokenBefore) log_.LogEvent(W1251(event_line::kTcpConnected) + peerLink_.PeerHostName());
  const SectionFetch fetched = lists_.Take();
  if (fetched != SectionFetch::Fetched) {
    // The lists stay as they were. A list that did not arrive whole is asked for again once the
    // peer is found again; a list too long is an error of the files, for which supervision
    // stops the program (the link's error is IniConflict).
    if (fetched == SectionFetch::PeerAnswerBroken) peerLink_.SearchAgain();
    return;
  }
  if (brokenBefore) log_.LogEvent(W1251(event_line::kTcpConnected) + peerLink_.PeerHostName());
  SetStatusFlag(state_, StatusFlag::TcpConnected, true);
  if (peerLink_.OwnListPresent()) SetStatusFlag(state_, StatusFlag::OwnIniChannels, true);
  if (peerLink_.PeerListPresent()) SetStatusFlag(state_, StatusFlag::PeerIniChannels, true);
  opc_.CreateChannelGroups();
  exchangeTimer_->SetInterval(kTimerInterval);
  exchangeTimer_->SetEnabled(true);
}

void Gateway::ReportLinkCuts() {
  const PeerLink::CutExchanges cuts = peerLink_.Cuts();
  const SteadyTime now = clock_.SteadyNow();
  if (incomingCuts_.NewRun(cuts.incoming, now))
    log_.LogEvent(W1251(event_line::kIncomingCut));
  if (outgoingCuts_.NewRun(cuts.outgoing, now))
    log_.LogEvent(W1251(event_line::kOutgoingCut));
}

void Gateway::ReportLinkRefusals() {
  const auto refusals = peerLink_.RefusedConnections();
  const SteadyTime now = clock_.SteadyNow();
  if (unknownPeerRefusals_.NewRun(refusals.unknownPeers, now))
    log_.LogEvent(W1251(event_line::kRefusedUnknownPeer) + refusals.lastUnknownPeer);
  if (overCapacityRefusals_.NewRun(refusals.overCapacity, now))
    log_.LogEvent(W1251(event_line::kRefusedOverCapacity));

  const std::string& listenFailure = peerLink_.ListenFailure();
  if (listenFailure != listenFailureSeen_ && !listenFailure.empty())
    log_.LogEvent(W1251(event_line::kListenFailed) + listenFailure);
  listenFailureSeen_ = listenFailure;
}

}  // namespace velkaro
