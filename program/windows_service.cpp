#include "program/windows_service.h"

#include <windows.h>

#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <system_error>

#include "base/clock.h"
#include "base/text_encoding.h"
#include "gateway/configuration.h"
#include "gateway/gateway.h"
#include "gateway/operator_notice.h"
#include "opc/com/com_apartment.h"
#include "opc/com/com_opc_server_factory.h"
#include "opc/com/com_security.h"
#include "opc/com/stream_formats.h"
#include "program/win32_event_loop.h"
#include "program/windows_event_log.h"

namespace velkaro {

namespace {

constexpr wchar_t kServiceName[] = L"VELKARO";
constexpr wchar_t kDescription[] = L"VELKARO: трансляция данных OPC через TCP/IP";
// The COM service the gateway needs before it can reach an OPC server (a double-null list).
constexpr wchar_t kDependencies[] = L"RpcSs\0";
// How long a start or a stop may take before the service control manager gives up on it: the
// orderly stop waits out at most a connection attempt's pause (2 s) and a release (1 s).
constexpr DWORD kPendingWaitHint = 15000;
constexpr DWORD kUninstallStopWaitMs = 30000;

// The system's text for a Windows error code, with the code.
std::string ErrorText(DWORD error) {
  return ErrorMessageUtf8(std::error_code(static_cast<int>(error), std::system_category())) + " (error " +
         std::to_string(error) + ")";
}

int Failure(const char* what, DWORD error) {
  std::fprintf(stderr, "velkaro: %s: %s\n", what, ErrorText(error).c_str());
  if (error == ERROR_ACCESS_DENIED) std::fprintf(stderr, "velkaro: run it as an administrator\n");
  return kServiceCommandFailed;
}

// A service control manager handle, closed with the object.
class ScHandle {
 public:
  explicit ScHandle(SC_HANDLE handle) : handle_(handle) {}
  ~ScHandle() {
    if (handle_ != nullptr) CloseServiceHandle(handle_);
  }
  ScHandle(const ScHandle&) = delete;
  ScHandle& operator=(const ScHandle&) = delete;
  operator SC_HANDLE() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  SC_HANDLE handle_;
};

// The operator's notices of a service: events of its own source.
class EventLogNotice final : public OperatorNotice {
 public:
  explicit EventLogNotice(WindowsEventLog& events) : events_(events) {}
  void Warning(std::string_view textUtf8) override { events_.Report(EventKind::NoticeWarning, textUtf8); }
  void Error(std::string_view textUtf8) override { events_.Report(EventKind::NoticeError, textUtf8); }

 private:
  WindowsEventLog& events_;
};

// One run of the service: the service thread (Main) runs the gateway; the dispatcher's thread
// (Control) asks it to stop by posting the stop into its event loop. The mutex guards the
// reported status and the attachment of the loop, so that a stop is never posted into a loop
// that is gone, and a stop that comes before the loop exists is posted once it does.
class ServiceRun {
 public:
  explicit ServiceRun(std::filesystem::path configPath) : configPath_(std::move(configPath)) {}

  void Main();
  DWORD Control(DWORD control);
  int ExitStatus() const { return exitStatus_; }

 private:
  int RunGateway();
  void ReportState(DWORD state, int exitStatus = 0);
  // The gateway's loop and its stop, while both exist.
  void Attach(Win32EventLoop& loop, std::function<void()> stop);
  void Detach();

  const std::filesystem::path configPath_;
  WindowsEventLog events_;
  int exitStatus_ = 0;

  std::mutex mutex_;
  SERVICE_STATUS_HANDLE statusHandle_ = nullptr;
  SERVICE_STATUS status_{};
  Win32EventLoop* loop_ = nullptr;
  std::function<void()> stop_;
  bool stopRequested_ = false;
};

// The run that ServiceMain serves: the dispatcher calls ServiceMain without a context. Set
// before the dispatcher starts, read only by the service thread it starts.
ServiceRun* serviceRun = nullptr;

void WINAPI ServiceMain(DWORD, LPWSTR*) { serviceRun->Main(); }

DWORD WINAPI ServiceControl(DWORD control, DWORD, void*, void* context) {
  return static_cast<ServiceRun*>(context)->Control(control);
}

void ServiceRun::Main() {
  const SERVICE_STATUS_HANDLE handle = RegisterServiceCtrlHandlerExW(kServiceName, ServiceControl, this);
  {
    std::lock_guard lock(mutex_);
    statusHandle_ = handle;
  }
  if (handle == nullptr) {
    events_.Report(EventKind::FatalStop, "Служба VELKARO не может принимать команды: " + ErrorText(GetLastError()));
    exitStatus_ = kServiceCommandFailed;
    return;
  }
  ReportState(SERVICE_START_PENDING);
  exitStatus_ = RunGateway();
  if (exitStatus_ == 0)
    events_.Report(EventKind::Stop, "Останов программы");
  else
    events_.Report(EventKind::FatalStop, "Работа программы прекращена, код выхода " + std::to_string(exitStatus_) +
                                             ". Причина — в предыдущем событии и в протоколе " +
                                             Utf8FromPath(LogFileName(configPath_)));
  ReportState(SERVICE_STOPPED, exitStatus_);
}

int ServiceRun::RunGateway() {
  const opc::com::ComApartment apartment;
  // Right after the apartment, as the desktop program does: data-change callbacks from an OPC
  // server running under another account are accepted.
  const opc::HRESULT security = apartment.ok() ? opc::com::SetProcessComSecurity() : 0;
  const auto formats = opc::com::StreamFormats::Register();
  if (!apartment.ok() || !formats) {
    events_.Report(EventKind::NoticeError,
                   "COM недоступен в службе VELKARO (" + opc::HexText(apartment.result()) + ")");
    return 1;
  }
  if (opc::Failed(security))
    events_.Report(EventKind::NoticeWarning,
                   "Безопасность COM процесса не установлена (" + opc::HexText(security) +
                       "): изменения значений от OPC-сервера, работающего от имени другой учётной записи, "
                       "могут не приниматься");
  SystemClock clock;
  Gateway* running = nullptr;
  Win32EventLoop loop([&running] {
    if (running != nullptr) running->Stop();
  });
  if (!loop.Ready()) {
    events_.Report(EventKind::NoticeError, "Служба VELKARO не может создать окно для цикла сообщений: " +
                                               ErrorText(GetLastError()));
    return 1;
  }
  opc::com::ComOpcServerFactory factory(*formats);
  EventLogNotice notice(events_);
  Gateway gateway(clock, loop, factory, notice, configPath_);
  running = &gateway;
  gateway.OnStatusDisplayStart(
      [this] { events_.Report(EventKind::Start, "Пуск программы. Файл настроек: " + Utf8FromPath(configPath_)); });

  Attach(loop, [&gateway] { gateway.Stop(); });
  // Running from here on: the OPC connect loop may wait for the server as long as it takes, and
  // a stop is handled inside its waits.
  ReportState(SERVICE_RUNNING);
  gateway.Start();
  if (!gateway.Stopping()) loop.Run();
  Detach();
  return static_cast<int>(gateway.ExitCode());
}

DWORD ServiceRun::Control(DWORD control) {
  switch (control) {
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_SHUTDOWN: {
      std::lock_guard lock(mutex_);
      if (stopRequested_) return NO_ERROR;
      stopRequested_ = true;
      status_.dwCurrentState = SERVICE_STOP_PENDING;
      status_.dwControlsAccepted = 0;
      status_.dwWaitHint = kPendingWaitHint;
      ++status_.dwCheckPoint;
      SetServiceStatus(statusHandle_, &status_);
      if (loop_ != nullptr) loop_->Post(stop_);
      return NO_ERROR;
    }
    case SERVICE_CONTROL_INTERROGATE:
      return NO_ERROR;
    default:
      return ERROR_CALL_NOT_IMPLEMENTED;
  }
}

void ServiceRun::ReportState(DWORD state, int exitStatus) {
  std::lock_guard lock(mutex_);
  // A stop asked for during the start keeps the service stopping until it has stopped.
  if (stopRequested_ && state != SERVICE_STOPPED) return;
  status_.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  status_.dwCurrentState = state;
  status_.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
  status_.dwWin32ExitCode = exitStatus == 0 ? NO_ERROR : ERROR_SERVICE_SPECIFIC_ERROR;
  status_.dwServiceSpecificExitCode = static_cast<DWORD>(exitStatus);
  status_.dwWaitHint = state == SERVICE_START_PENDING ? kPendingWaitHint : 0;
  status_.dwCheckPoint = state == SERVICE_START_PENDING ? 1 : 0;
  SetServiceStatus(statusHandle_, &status_);
}

void ServiceRun::Attach(Win32EventLoop& loop, std::function<void()> stop) {
  std::lock_guard lock(mutex_);
  loop_ = &loop;
  stop_ = std::move(stop);
  if (stopRequested_) loop_->Post(stop_);
}

void ServiceRun::Detach() {
  std::lock_guard lock(mutex_);
  loop_ = nullptr;
  stop_ = nullptr;
}

// Waits until the service has stopped; false when it has not within the wait.
bool WaitUntilStopped(SC_HANDLE service, DWORD waitMs) {
  const ULONGLONG deadline = GetTickCount64() + waitMs;
  SERVICE_STATUS status{};
  while (QueryServiceStatus(service, &status) && status.dwCurrentState != SERVICE_STOPPED) {
    if (GetTickCount64() >= deadline) return false;
    Sleep(250);
  }
  return true;
}

}  // namespace

int RunServiceCommand(const Options& options, const std::filesystem::path& executable) {
  switch (options.service) {
    case ServiceCommand::Install:
      return InstallService(options.config, executable);
    case ServiceCommand::Uninstall:
      return UninstallService();
    case ServiceCommand::Run:
    case ServiceCommand::None:
      break;
  }
  return RunService(ConfigPath(executable, options.config));
}

int InstallService(const std::optional<std::filesystem::path>& config, const std::filesystem::path& executable) {
  std::wstring command = L"\"" + executable.wstring() + L"\" --service";
  if (config) command += L" --config \"" + std::filesystem::absolute(*config).wstring() + L"\"";

  const ScHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT | SC_MANAGER_CREATE_SERVICE));
  if (!manager) return Failure("cannot reach the service control manager", GetLastError());
  const DWORD access = SERVICE_CHANGE_CONFIG | SERVICE_START | SERVICE_QUERY_CONFIG;
  ScHandle created(CreateServiceW(manager, kServiceName, L"VELKARO", access, SERVICE_WIN32_OWN_PROCESS,
                                  SERVICE_AUTO_START, SERVICE_ERROR_NORMAL, command.c_str(), nullptr, nullptr,
                                  kDependencies, nullptr, nullptr));
  const DWORD createError = created ? ERROR_SUCCESS : GetLastError();
  ScHandle existing(createError == ERROR_SERVICE_EXISTS ? OpenServiceW(manager, kServiceName, access) : nullptr);
  if (!created && !existing) return Failure("cannot register the service VELKARO", createError);
  const SC_HANDLE service = created ? static_cast<SC_HANDLE>(created) : static_cast<SC_HANDLE>(existing);
  if (existing && !ChangeServiceConfigW(service, SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL,
                                        command.c_str(), nullptr, nullptr, kDependencies, nullptr, nullptr, L"VELKARO"))
    return Failure("cannot update the service VELKARO", GetLastError());

  SERVICE_DESCRIPTIONW description{const_cast<wchar_t*>(kDescription)};
  if (!ChangeServiceConfig2W(service, SERVICE_CONFIG_DESCRIPTION, &description))
    return Failure("cannot describe the service VELKARO", GetLastError());
  SC_ACTION restarts[] = {{SC_ACTION_RESTART, 10000}, {SC_ACTION_RESTART, 10000}, {SC_ACTION_RESTART, 60000}};
  SERVICE_FAILURE_ACTIONSW recovery{};
  recovery.dwResetPeriod = 24 * 60 * 60;  // seconds
  recovery.cActions = static_cast<DWORD>(std::size(restarts));
  recovery.lpsaActions = restarts;
  if (!ChangeServiceConfig2W(service, SERVICE_CONFIG_FAILURE_ACTIONS, &recovery))
    return Failure("cannot set the recovery actions of the service VELKARO", GetLastError());
  if (const long error = RegisterEventLogSource(executable); error != ERROR_SUCCESS)
    return Failure("cannot register the event source VELKARO", static_cast<DWORD>(error));

  std::printf("velkaro: the service VELKARO is %s: %s\n", created ? "registered" : "updated",
              Utf8FromWide(command).c_str());
  return 0;
}

int UninstallService() {
  const ScHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  if (!manager) return Failure("cannot reach the service control manager", GetLastError());
  const ScHandle service(OpenServiceW(manager, kServiceName, SERVICE_STOP | SERVICE_QUERY_STATUS | DELETE));
  if (!service) {
    const DWORD error = GetLastError();
    if (error != ERROR_SERVICE_DOES_NOT_EXIST) return Failure("cannot open the service VELKARO", error);
    UnregisterEventLogSource();
    std::printf("velkaro: no service VELKARO is registered\n");
    return 0;
  }
  SERVICE_STATUS status{};
  if (QueryServiceStatus(service, &status) && status.dwCurrentState != SERVICE_STOPPED) {
    ControlService(service, SERVICE_CONTROL_STOP, &status);
    if (!WaitUntilStopped(service, kUninstallStopWaitMs))
      std::fprintf(stderr, "velkaro: the service VELKARO has not stopped within %lu s; it is removed once it has\n",
                   static_cast<unsigned long>(kUninstallStopWaitMs / 1000));
  }
  if (!DeleteService(service)) return Failure("cannot remove the service VELKARO", GetLastError());
  if (const long error = UnregisterEventLogSource(); error != ERROR_SUCCESS)
    return Failure("cannot remove the event source VELKARO", static_cast<DWORD>(error));
  std::printf("velkaro: the service VELKARO is removed\n");
  return 0;
}

int RunService(const std::filesystem::path& configPath) {
  ServiceRun run(configPath);
  serviceRun = &run;
  SERVICE_TABLE_ENTRYW table[] = {{const_cast<wchar_t*>(kServiceName), ServiceMain}, {nullptr, nullptr}};
  if (!StartServiceCtrlDispatcherW(table)) {
    const DWORD error = GetLastError();
    if (error == ERROR_FAILED_SERVICE_CONTROLLER_CONNECT) {
      std::fprintf(stderr,
                   "velkaro: --service is started by the service control manager: register the service with "
                   "--install-service, then 'net start VELKARO'\n");
      return kServiceCommandFailed;
    }
    return Failure("cannot run as the service VELKARO", error);
  }
  return run.ExitStatus();
}

}  // namespace velkaro
