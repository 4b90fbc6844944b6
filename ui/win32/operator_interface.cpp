#include "ui/win32/operator_interface.h"

#include <commctrl.h>

#include <string>
#include <system_error>

#include "base/text_encoding.h"
#include "gateway/event_lines.h"
#include "gateway/gateway.h"
#include "ui/manual.h"
#include "ui/status_view.h"
#include "ui/tray_picture.h"
#include "ui/win32/about_box.h"
#include "ui/win32/settings_dialog.h"

namespace velkaro::ui::win32 {

namespace {

constexpr std::string_view kManualMissing = "Руководство оператора не найдено:\n";
constexpr std::string_view kManualNotOpened = "Не удалось открыть руководство оператора:\n";

HWND CreateTrayWindow(LPVOID owner, WNDPROC procedure) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = kTrayWindowClass;
  RegisterClassExW(&windowClass);  // fails harmlessly when a second interface registers it again
  // A top-level window that is never shown: no task-bar button, but the shell's broadcasts
  // (TaskbarCreated, the end of the session) reach it.
  return CreateWindowExW(WS_EX_TOOLWINDOW, kTrayWindowClass, L"VELKARO", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                         instance, owner);
}

bool IsMessageBoxOf(HWND window, HWND owner) {
  wchar_t name[16];
  return GetWindow(window, GW_OWNER) == owner && GetClassNameW(window, name, 16) > 0 &&
         std::wstring_view(name) == L"#32770";
}

// EnumThreadWindows' callback (a plain function: on 32-bit Windows callbacks are stdcall, which a
// lambda does not convert to): ends a message box that the dialog `owner` shows, as if closed.
BOOL CALLBACK CancelMessageBoxOf(HWND window, LPARAM owner) {
  if (IsMessageBoxOf(window, reinterpret_cast<HWND>(owner))) EndDialog(window, IDCANCEL);
  return TRUE;
}

}  // namespace

OperatorInterface::OperatorInterface(Gateway& gateway, const Clock& clock, std::filesystem::path executable,
                                     std::filesystem::path configPath, MessageBoxes& boxes, Desktop& desktop,
                                     NotifyArea& area)
    : gateway_(gateway),
      clock_(clock),
      executable_(std::move(executable)),
      configPath_(std::move(configPath)),
      boxes_(boxes),
      desktop_(desktop),
      taskbarCreated_(RegisterWindowMessageW(L"TaskbarCreated")),
      commands_(*this, [this] { StopAndLeaveTray(); }) {
  const INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&controls);
  window_ = CreateTrayWindow(this, &Procedure);
  if (window_ != nullptr) {
    // A gateway run as administrator still hears the shell, which runs with less rights.
    ChangeWindowMessageFilterEx(window_, taskbarCreated_, MSGFLT_ALLOW, nullptr);
    ChangeWindowMessageFilterEx(window_, kTrayIconMessage, MSGFLT_ALLOW, nullptr);
  }
  icon_ = std::make_unique<TrayIcon>(window_, area);
  gateway_.OnStatusDisplayStart([this] { AddTrayIcon(); });
  gateway_.State().OnStatusDisplay = [this](uint8_t statusFlags) { RefreshStatusDisplay(statusFlags); };
}

OperatorInterface::~OperatorInterface() {
  gateway_.State().OnStatusDisplay = nullptr;
  gateway_.OnStatusDisplayStart(nullptr);
  icon_.reset();
  if (window_ != nullptr) DestroyWindow(window_);
}

void OperatorInterface::AddTrayIcon() {
  iconWanted_ = true;
  if (window_ == nullptr || !icon_->Add()) gateway_.Log().LogEvent(W1251(event_line::kNoTray));
}

void OperatorInterface::RefreshStatusDisplay(uint8_t statusFlags) {
  icon_->UpdateTrayIcon(TrayIconIndex(statusFlags));
  icon_->SetToolTip(TrayToolTip(statusFlags));
  menu_.RefreshStatusLines(StatusLines(ReadStatusView(gateway_), clock_.Now()));
}

void OperatorInterface::Run(MenuCommand command) { commands_.Run(command); }

HWND OperatorInterface::AboutWindow() const { return about_ != nullptr ? about_->Handle() : nullptr; }

HWND OperatorInterface::SettingsWindow() const { return settings_ != nullptr ? settings_->Handle() : nullptr; }

LRESULT CALLBACK OperatorInterface::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
  }
  auto* self = reinterpret_cast<OperatorInterface*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // Messages that come while the window is made, before window_ is known, go their default way.
  if (self == nullptr || self->window_ != window) return DefWindowProcW(window, message, wParam, lParam);
  return self->OnMessage(message, wParam, lParam);
}

LRESULT OperatorInterface::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == taskbarCreated_) {
    // The shell (re)started its notification area: the icon goes back in.
    // A shell that does not take it now leaves the icon out until its next TaskbarCreated.
    if (iconWanted_) static_cast<void>(icon_->Add());
    return 0;
  }
  switch (message) {
    case kTrayIconMessage:
      OnTrayMessage(static_cast<UINT>(LOWORD(lParam)));
      return 0;
    case WM_COMMAND:
      if (HIWORD(wParam) == 0) Run(TrayMenu::CommandOf(LOWORD(wParam)));
      return 0;
    case WM_CLOSE:
      Stop();
      return 0;
    case WM_QUERYENDSESSION:
      return TRUE;
    case WM_ENDSESSION:
      if (wParam) Stop();
      return 0;
    default:
      return DefWindowProcW(window_, message, wParam, lParam);
  }
}

void OperatorInterface::OnTrayMessage(UINT mouseMessage) {
  switch (mouseMessage) {
    case WM_RBUTTONDOWN: {
      POINT cursor{};
      GetCursorPos(&cursor);
      menu_.Popup(window_, cursor);
      break;
    }
    case WM_LBUTTONDBLCLK:
      Run(MenuCommand::Settings);
      break;
    default:
      break;
  }
}

void OperatorInterface::StopAndLeaveTray() {
  gateway_.Stop();
  iconWanted_ = false;
  icon_->Remove();
}

void OperatorInterface::ShowAbout() {
  AboutBox box(executable_);
  about_ = &box;
  box.Run(nullptr);
  about_ = nullptr;
}

SettingsOutcome OperatorInterface::ShowSettings() {
  SettingsDialog dialog(configPath_, boxes_, [this] { OpenManual(HelpTopic::Settings); });
  settings_ = &dialog;
  const INT_PTR result = dialog.Run(nullptr);
  settings_ = nullptr;
  return result == IDOK ? SettingsOutcome::Saved : SettingsOutcome::Closed;
}

void OperatorInterface::RaiseSettings() {
  const HWND dialog = SettingsWindow();
  if (dialog == nullptr) return;
  if (IsIconic(dialog)) ShowWindow(dialog, SW_RESTORE);
  SetForegroundWindow(dialog);
}

void OperatorInterface::OpenManual(HelpTopic topic) {
  // A box about the settings topic belongs to the settings dialog that asked for it.
  const HWND owner = topic == HelpTopic::Settings ? SettingsWindow() : nullptr;
  const std::filesystem::path manual = ManualPath(executable_);
  std::error_code error;
  if (!std::filesystem::is_regular_file(manual, error)) {
    boxes_.Warn(owner, std::string(kManualMissing) + Utf8FromPath(manual));
    return;
  }
  if (!desktop_.OpenManual(manual, ManualAnchor(topic)))
    boxes_.Warn(owner, std::string(kManualNotOpened) + Utf8FromPath(manual));
}

void OperatorInterface::OpenLog() { desktop_.StartProgram(kLogEditor, gateway_.Log().Path().wstring()); }

void OperatorInterface::CloseDialogs() {
  for (const HWND dialog : {AboutWindow(), SettingsWindow()}) {
    if (dialog == nullptr) continue;
    // A box the dialog shows (the save question) goes first, answered as if closed.
    EnumThreadWindows(GetCurrentThreadId(), CancelMessageBoxOf, reinterpret_cast<LPARAM>(dialog));
    EndDialog(dialog, IDCANCEL);
  }
}

}  // namespace velkaro::ui::win32
