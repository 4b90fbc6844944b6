#include "tests/opc/com/sim_com_server.h"

#include <sstream>

#include "base/text_encoding.h"
#include "tools/opcsim/com/control_pipe.h"
#include "tools/opcsim/com/control_pipe_client.h"
#include "tools/opcsim/sim_command_line.h"
#include "tests/support/wine.h"

#include <windows.h>
#include <tlhelp32.h>

namespace velkaro::opc::com {

namespace {

constexpr DWORD kProcessWaitMs = 20000;

// A file beside this test program, by its path relative to the program's folder.
std::wstring BesideTest(const wchar_t* relativePath) {
  std::wstring path(MAX_PATH, L'\0');
  path.resize(GetModuleFileNameW(nullptr, path.data(), MAX_PATH));
  return path.substr(0, path.find_last_of(L"\\/") + 1) + relativePath;
}

// Starts the simulator with arguments; null, with the reason as the last error, when it cannot be
// started. Wine 8 now and then loses a new process in its own start-up, before any code of the
// program runs, and CreateProcessW fails with ERROR_INTERNAL_ERROR: about one start in 500 on a
// loaded machine, Wine's own programs alike. Under Wine such a start is made once more.
HANDLE Spawn(const std::wstring& arguments) {
  static const bool underWine = test::RunningUnderWine();
  std::wstring commandLine = L"\"" + BesideTest(VELKARO_OPCSIM_EXE) + L"\" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  const auto start = [&] {
    return CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &process) != FALSE;
  };
  const bool started = start() || (underWine && GetLastError() == ERROR_INTERNAL_ERROR && start());
  if (!started) return nullptr;
  CloseHandle(process.hThread);
  return process.hProcess;
}

// Whether the OPC interfaces' marshalling is registered already: by the OPC Foundation's core
// components on a Windows host, which must be left as they are, or by an earlier run.
bool MarshallingRegistered() {
  HKEY key = nullptr;
  const bool found = RegOpenKeyExW(HKEY_CLASSES_ROOT,
                                   L"Interface\\{39C13A4D-011E-11D0-9675-0020AFD8ADB3}\\ProxyStubClsid32", 0,
                                   KEY_READ, &key) == ERROR_SUCCESS;
  if (found) RegCloseKey(key);
  return found;
}

}  // namespace

Status SimComServer::RegisterOnce(const std::string& progId, ClassUse use) {
  if (!MarshallingRegistered()) {
    const HMODULE proxyStub = LoadLibraryW(BesideTest(VELKARO_PROXY_STUB_DLL).c_str());
    // Through void(*)(), the type a function pointer is cast through to change its signature.
    const auto registerProxyStub = proxyStub ? reinterpret_cast<::HRESULT(WINAPI*)()>(reinterpret_cast<void (*)()>(
                                                   GetProcAddress(proxyStub, "DllRegisterServer")))
                                             : nullptr;
    if (registerProxyStub == nullptr || FAILED(registerProxyStub()))
      return Status::Failure("cannot register the proxy/stub DLL");
  }
  // Wine's COM reads only the machine's classes; Windows merges the user's into them.
  const std::wstring options = use == ClassUse::Single ? L"--single-use " : L"";
  const HANDLE registration =
      Spawn((test::RunningUnderWine() ? L"/RegServer --all-users " : L"/RegServer ") + options + WideFromUtf8(progId));
  DWORD status = 1;
  const bool done = registration && WaitForSingleObject(registration, kProcessWaitMs) == WAIT_OBJECT_0 &&
                    GetExitCodeProcess(registration, &status) && status == 0;
  if (registration) CloseHandle(registration);
  return done ? Status::Ok() : Status::Failure("cannot register " + progId);
}

SimComServer::~SimComServer() { Stop(); }

Status SimComServer::Start() {
  Stop();
  process_ = Spawn(L"serve " + WideFromUtf8(progId_) + (use_ == ClassUse::Single ? L" --single-use" : L""));
  if (process_ == nullptr)
    return Status::Failure("the simulator did not start: CreateProcessW failed with error " +
                           std::to_string(GetLastError()));
  const auto deadline = std::chrono::steady_clock::now() + kStartWait;
  while (std::chrono::steady_clock::now() < deadline) {
    DWORD exitCode = 0;
    if (WaitForSingleObject(process_, 0) == WAIT_OBJECT_0 && GetExitCodeProcess(process_, &exitCode))
      return Status::Failure("the simulator ended with status " + std::to_string(exitCode) + " before it served");
    if (opcsim::com::ControlPipe::Open(progId_, deadline)) return Status::Ok();
    Sleep(20);
  }
  return Status::Failure("the simulator did not open its control pipe within " + std::to_string(kStartWait.count()) +
                         " s");
}

void SimComServer::Stop() {
  if (process_ == nullptr) return;
  // A killed multi-use server stays registered under Wine 8 and is handed to the next client.
  if (WaitForSingleObject(process_, 0) != WAIT_OBJECT_0 && Control({"stop"}).status == 0)
    WaitForSingleObject(process_, kProcessWaitMs);
  Kill();
}

void SimComServer::Kill() {
  if (process_ == nullptr) return;
  TerminateProcess(process_, 9);
  WaitForSingleObject(process_, kProcessWaitMs);
  CloseHandle(process_);
  process_ = nullptr;
}

ControlOutcome SimComServer::Control(std::vector<std::string> args) const {
  args.insert(args.begin() + 1, progId_);
  const opcsim::ParsedCommandLine parsed = opcsim::ParseCommandLine(args);
  if (!parsed.command) return {-1, "", parsed.error};
  std::ostringstream out, err;
  const opcsim::ExitStatus status = opcsim::com::RunPipeControl(args, *parsed.command, out, err);
  return {static_cast<int>(status), out.str(), err.str()};
}

unsigned long SimComServer::processId() const { return process_ ? GetProcessId(process_) : 0; }

void SimComServer::KillOthers() const {
  for (const unsigned long id : RunningSimulators()) {
    if (id == processId()) continue;
    if (const HANDLE other = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id)) {
      TerminateProcess(other, 9);
      WaitForSingleObject(other, kProcessWaitMs);
      CloseHandle(other);
    }
  }
}

std::vector<unsigned long> SimComServer::RunningSimulators() {
  std::vector<unsigned long> ids;
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return ids;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
    if (lstrcmpiW(entry.szExeFile, L"velkaro-opcsim.exe") == 0) ids.push_back(entry.th32ProcessID);
  CloseHandle(snapshot);
  return ids;
}

}  // namespace velkaro::opc::com
