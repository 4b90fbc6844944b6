// The gateway's face on a Windows desktop: a hidden window of its own that owns the tray icon and
// receives its messages, the icon with its menu, and the commands behind the menu (the About box,
// the manual, the settings dialog, the log in Notepad, the orderly stop).
//
// Construct it before Gateway::Start: it installs itself as the gateway's status display, so that
// the icon enters the tray right after "Пуск программы" and every status change refreshes the
// picture, the tooltip and the status lines. Where the shell takes no icon (no notification area
// yet), the log gets the line "Нет области уведомлений: значок VELKARO не показан" once and the
// gateway runs on; the icon comes whenever the shell announces its notification area (the
// message "TaskbarCreated", also after Explorer restarted).
//
// The window reacts to the shell's messages for the icon (a right button press pops the menu up at
// once, a left double click runs "Настройки"), to the menu's commands (WM_COMMAND, TrayMenu's
// identifiers), and to a polite close (WM_CLOSE) and the end of the session with the orderly stop.
// The dialogs and boxes run modally in nested message loops, during which the gateway goes on
// working and the menu pops up again, its commands running by the rules of ui/operator_commands.h.
//
// Main thread only. gateway, clock, boxes, desktop and area must outlive the object. The icon
// leaves the tray at the orderly stop, or when the object goes.
#pragma once

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <memory>

#include "base/clock.h"
#include "ui/operator_commands.h"
#include "ui/win32/desktop.h"
#include "ui/win32/message_boxes.h"
#include "ui/win32/tray_icon.h"
#include "ui/win32/tray_menu.h"

namespace velkaro {
class Gateway;
}

namespace velkaro::ui::win32 {

class AboutBox;
class SettingsDialog;

// The class name of the window that carries the tray icon.
inline constexpr wchar_t kTrayWindowClass[] = L"VELKARO.Tray";

class OperatorInterface final : private OperatorWindows {
 public:
  OperatorInterface(Gateway& gateway, const Clock& clock, std::filesystem::path executable,
                    std::filesystem::path configPath, MessageBoxes& boxes, Desktop& desktop, NotifyArea& area);
  ~OperatorInterface() override;
  OperatorInterface(const OperatorInterface&) = delete;
  OperatorInterface& operator=(const OperatorInterface&) = delete;

  // Puts the icon into the tray, or logs that there is none. Called by the gateway's start-up.
  void AddTrayIcon();
  // The status display's refresh: the picture and tooltip for statusFlags, then the status lines.
  void RefreshStatusDisplay(uint8_t statusFlags);
  // Runs one menu command; returns when its dialog (if any) has closed.
  void Run(MenuCommand command);
  // The orderly stop of "Выход" (the gateway's stop; the dialogs close, the icon leaves the tray),
  // also for a polite close and the end of the session. A second call does nothing.
  void Stop() { Run(MenuCommand::Exit); }

  // The hidden window that carries the icon; null where no window could be made (no desktop).
  HWND Window() const { return window_; }
  bool AboutOpen() const { return commands_.AboutOpen(); }
  bool SettingsOpen() const { return commands_.SettingsOpen(); }
  // The dialogs' windows while they show, else null.
  HWND AboutWindow() const;
  HWND SettingsWindow() const;
  TrayMenu& Menu() { return menu_; }
  TrayIcon& Icon() { return *icon_; }

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void OnTrayMessage(UINT mouseMessage);
  void StopAndLeaveTray();

  void ShowAbout() override;
  SettingsOutcome ShowSettings() override;
  void RaiseSettings() override;
  void OpenManual(HelpTopic topic) override;
  void OpenLog() override;
  void CloseDialogs() override;

  Gateway& gateway_;
  const Clock& clock_;
  const std::filesystem::path executable_;
  const std::filesystem::path configPath_;
  MessageBoxes& boxes_;
  Desktop& desktop_;
  const UINT taskbarCreated_;
  HWND window_ = nullptr;
  OperatorCommands commands_;
  TrayMenu menu_;
  std::unique_ptr<TrayIcon> icon_;
  bool iconWanted_ = false;  // from the start-up's AddTrayIcon to the stop
  AboutBox* about_ = nullptr;           // while it shows
  SettingsDialog* settings_ = nullptr;  // while it shows
};

}  // namespace velkaro::ui::win32
