#include "tools/opcsim/com/com_serve.h"

#include <cwchar>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "tools/opcsim/com/control_pipe_server.h"
#include "tools/opcsim/sim_serve_engine.h"
#include "tools/opcsim/sim_items_file.h"
#include "tools/opcsim/sim_value_text.h"
#include "tools/opcsim/com/com_registration.h"
#include "tools/opcsim/com/com_sim_class_factory.h"
#include "opc/com/com_apartment.h"
#include "opc/com/com_ptr.h"

namespace velkaro::opcsim::com {

namespace {

// Handles every waiting message; false once WM_QUIT came.
bool HandleMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) return false;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return true;
}

// Runs the apartment's messages and the engine's ticks until stopEvent is set.
void RunLoop(SimEngine& engine, const Clock& clock, HANDLE stopEvent) {
  SteadyTime nextTick = clock.SteadyNow();
  for (;;) {
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(nextTick - clock.SteadyNow());
    const DWORD waitMs = static_cast<DWORD>(std::max<long long>(wait.count(), 0));
    const DWORD woken = MsgWaitForMultipleObjectsEx(1, &stopEvent, waitMs, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (woken == WAIT_OBJECT_0 || !HandleMessages()) return;
    const SteadyTime now = clock.SteadyNow();
    if (now >= nextTick) {
      engine.Tick(now);
      nextTick = now + kTickPeriod;
    }
  }
}

}  // namespace

ExitStatus RunComServe(const Command& command, bool startedByCom, std::ostream& out, std::ostream& err) {
  std::vector<ItemsFileEntry> items;
  if (!command.itemsFile.empty() && !ReadItemsFile(command.itemsFile, items)) {
    err << "velkaro-opcsim: cannot read the items file " << command.itemsFile << "\n";
    return ExitStatus::CannotServe;
  }
  const opc::com::ComApartment apartment;
  const std::optional<opc::com::StreamFormats> formats = opc::com::StreamFormats::Register();
  if (!apartment.ok() || !formats) {
    err << "velkaro-opcsim: cannot enter COM\n";
    return ExitStatus::CannotServe;
  }
  SystemClock clock;
  const std::shared_ptr<SimEngine> engine = ServeEngine(command, clock, items);

  const HANDLE stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ComServerObjects objects(startedByCom ? stopEvent : nullptr);
  const GUID classId = ClassIdOfProgId(command.progId);
  const auto factory = opc::com::ComPtr<IClassFactory>::Adopt(new ComSimClassFactory(engine, *formats, objects));
  DWORD cookie = 0;
  const DWORD use = command.singleUse ? REGCLS_SINGLEUSE : REGCLS_MULTIPLEUSE;
  const HRESULT hr = CoRegisterClassObject(classId, factory.get(), CLSCTX_LOCAL_SERVER, use, &cookie);
  if (FAILED(hr)) {
    err << "velkaro-opcsim: cannot serve " << command.progId << ": " << HresultText(hr) << "\n";
    CloseHandle(stopEvent);
    return ExitStatus::CannotServe;
  }
  {
    // Opened after the class object is registered, so that a control client that reaches the pipe
    // finds the ProgID served, and closed after it is revoked, so that a stopping client sees the
    // connection end only when the ProgID is no longer served.
    const ControlPipeServer control(*engine, command.progId, stopEvent);
    wchar_t classText[40] = {};
    StringFromGUID2(classId, classText, 40);
    out << "velkaro-opcsim: serving " << command.progId << " as "
        << std::string(classText, classText + std::wcslen(classText))  // a GUID's text is ASCII
        << (control.started() ? "" : " (without control: another process has the control pipe)") << std::endl;
    RunLoop(*engine, clock, stopEvent);
    CoRevokeClassObject(cookie);
    engine->DropSessions();
  }
  CloseHandle(stopEvent);
  return ExitStatus::Done;
}

}  // namespace velkaro::opcsim::com
