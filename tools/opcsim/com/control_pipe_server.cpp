/*
 * Serves the control pipe on a thread of its own. Run accepts one connection at a time and makes
 * the next pipe instance before serving it. Serve reads one request, parses it like a command line
 * and answers with any output lines and then a result line. Watch connections join watchers_, and
 * the engine's watcher callback writes each change to them under watchMutex_. A stop connection is
 * held in stopping_, so its client sees the close only at destruction.
 */
#include "tools/opcsim/com/control_pipe_server.h"

#include <sstream>

#include "tools/opcsim/sim_command_line.h"
#include "tools/opcsim/sim_value_text.h"

// After the project's headers: its HRESULT names are the Windows macros from here on.
#include <windows.h>

namespace velkaro::opcsim::com {

namespace {

constexpr DWORD kPipeBufferSize = 64 * 1024;

std::vector<std::string> SplitFields(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  // Splits on TAB only, matching the client's join; "a\t\tb" gives "a", "", "b", while a trailing
  // TAB adds no empty field.
  for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
  return fields;
}

std::string WatchLine(const SimChange& change) {
  static constexpr const char* kPrefixes[] = {"set ", "quality ", "write "};
  // kPrefixes is indexed by the cause's numeric value, so SimChangeCause's values must follow the
  // order set, quality, client write; a client write that left the value as it was gets ",
  // unchanged".
  return kPrefixes[static_cast<int>(change.cause)] + ItemLine(change.itemId, change.quality, change.value) +
         (change.cause == SimChangeCause::ClientWrite && !change.changed ? ", unchanged" : "") + "\n";
}

// HexText supplies the "0x" form that the client looks for after "result ".
std::string ResultLine(opc::HRESULT hr) { return "result " + opc::HexText(hr) + "\n"; }

}  // namespace

ControlPipeServer::ControlPipeServer(SimEngine& engine, std::string progIdUtf8, PipeHandle stopEvent)
    : engine_(engine),
      progId_(std::move(progIdUtf8)),
      stopEvent_(stopEvent),
      quitEvent_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
  const HANDLE first = NewInstance(true);
  // If another process already owns the pipe name, the first instance fails; watcherId_ then stays
  // 0, so the destructor skips RemoveWatcher.
  if (first == INVALID_HANDLE_VALUE) return;
  watcherId_ = engine_.AddWatcher([this](const SimChange& change) { WriteToWatchers(WatchLine(change)); });
  thread_ = std::thread([this, first] { Run(first); });
}

ControlPipeServer::~ControlPipeServer() {
  // quitEvent_ ends a pending connect; a connection being served is finished first, its waits
  // bounded by kRequestWait.
  SetEvent(quitEvent_);
  if (thread_.joinable()) thread_.join();
  // The engine watcher is removed after the join and before the list is cleared, so no callback
  // writes while the watch handles are closing.
  if (watcherId_ != 0) engine_.RemoveWatcher(watcherId_);
  {
    MutexLock lock(watchMutex_);
    watchers_.clear();
  }
  stopping_.reset();
  CloseHandle(quitEvent_);
}

PipeHandle ControlPipeServer::NewInstance(bool first) const {
  // The first instance adds FILE_FLAG_FIRST_PIPE_INSTANCE, which fails if the name already exists;
  // later instances join the existing pipe.
  return CreateNamedPipeW(ControlPipeName(progId_).c_str(),
                          PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0),
                          PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                          PIPE_UNLIMITED_INSTANCES, kPipeBufferSize, kPipeBufferSize, 0, nullptr);
}

void ControlPipeServer::Run(PipeHandle instance) {
  const HANDLE connected = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  while (instance != INVALID_HANDLE_VALUE) {
    OVERLAPPED overlapped{};
    overlapped.hEvent = connected;
    ResetEvent(connected);
    // ERROR_PIPE_CONNECTED means a client connected between creating the instance and this call,
    // which counts as ready.
    bool ready = ConnectNamedPipe(instance, &overlapped) != FALSE || GetLastError() == ERROR_PIPE_CONNECTED;
    if (!ready && GetLastError() == ERROR_IO_PENDING) {
      const HANDLE events[] = {connected, quitEvent_};
      // quitEvent_ or a failed wait cancels the connect and waits for the cancel to complete
      // before closing; no next instance exists yet at this point.
      if (WaitForMultipleObjects(2, events, FALSE, INFINITE) != WAIT_OBJECT_0) {
        CancelIoEx(instance, &overlapped);
        DWORD ignored = 0;
        GetOverlappedResult(instance, &overlapped, &ignored, TRUE);
        CloseHandle(instance);
        break;
      }
      DWORD ignored = 0;
      ready = GetOverlappedResult(instance, &overlapped, &ignored, FALSE) != FALSE;
    }
    // The next instance listens before this connection is served, so that a client arriving
    // meanwhile finds the pipe (busy at worst) rather than no pipe, which reads as no server.
    const HANDLE next = NewInstance(false);
    // Serve runs on this thread, so the next client waits until this request is answered; a failed
    // connect only closes the instance.
    if (ready)
      Serve(std::make_unique<ControlPipe>(instance));
    else
      CloseHandle(instance);
    // If the next instance could not be made, next is INVALID_HANDLE_VALUE and the loop ends,
    // accepting no more connections.
    instance = next;
  }
  CloseHandle(connected);
}

void ControlPipeServer::Serve(std::unique_ptr<ControlPipe> connection) {
  // One deadline covers reading the request and writing its answer.
  const auto deadline = std::chrono::steady_clock::now() + kRequestWait;
  const std::optional<std::string> request = connection->ReadLine(deadline);
  // A request not read in time, or a connection closed first, gets no answer.
  if (!request) return;
  const ParsedCommandLine parsed = ParseCommandLine(SplitFields(*request));
  // A request naming another ProgID is refused, since this server acts only for its own.
  if (!parsed.command || parsed.command->progId != progId_) {
    static_cast<void>(connection->WriteAll(ResultLine(E_INVALIDARG), deadline));  // a client gone misses it
    return;
  }
  const Command& command = *parsed.command;
  std::string reply;
  opc::HRESULT hr = S_OK;
  switch (command.verb) {
    case Verb::Set:
      hr = engine_.Set(command.itemId, command.value);
      break;
    case Verb::Quality:
      hr = engine_.SetQuality(command.itemId, command.quality);
      break;
    case Verb::Fail:
      // FailNext reports a bool; false becomes E_INVALIDARG.
      hr = engine_.FailNext(command.operation, command.count, command.result) ? S_OK : E_INVALIDARG;
      break;
    // The COM form answers its clients' calls on its apartment thread and has no way to leave them
    // unanswered.
    case Verb::Stall:
      hr = E_NOTIMPL;
      break;
    case Verb::Get:
      if (const std::optional<SimItem> item = engine_.Get(command.itemId))
        reply = ItemLine(item->itemId, item->quality, item->value) + "\n";
      else
        hr = opc::OPC_E_UNKNOWNITEMID;
      break;
    case Verb::Dump:
      for (const SimItem& item : engine_.Dump()) reply += ItemLine(item.itemId, item.quality, item.value) + "\n";
      break;
    case Verb::Watch: {
      MutexLock lock(watchMutex_);
      // The lock is held across the greeting, so a change made after "watching" waits and then
      // reaches this connection too. The connection is kept only if the greeting got through.
      if (connection->WriteAll("watching " + progId_ + "\n", deadline)) watchers_.push_back(std::move(connection));
      return;
    }
    case Verb::Stop:
      // The result is written before stopEvent_ is set, so the client has it before the server
      // begins to stop.
      if (connection->WriteAll(ResultLine(S_OK), deadline)) stopping_ = std::move(connection);
      SetEvent(stopEvent_);
      return;
    default:
      hr = E_INVALIDARG;
      break;
  }
  // Output lines and the result go out in one write.
  static_cast<void>(connection->WriteAll(reply + ResultLine(hr), deadline));  // a client gone misses it
}

void ControlPipeServer::WriteToWatchers(const std::string& line) {
  MutexLock lock(watchMutex_);
  // One deadline for all watchers bounds the whole call by kRequestWait, and the changing thread
  // waits that long at most. A watcher whose write fails or times out is erased, which closes its
  // handle.
  const auto deadline = std::chrono::steady_clock::now() + kRequestWait;
  std::erase_if(watchers_,
                [&](const std::unique_ptr<ControlPipe>& watcher) { return !watcher->WriteAll(line, deadline); });
}

}  // namespace velkaro::opcsim::com
