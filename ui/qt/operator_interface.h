// The gateway's face on a desktop: the tray icon with its menu, and the commands behind the menu
// (the About box, the manual, the settings dialog, the log window, the orderly stop).
//
// Construct it before Gateway::Start: it installs itself as the gateway's status display, so that
// the tray icon appears right after "Пуск программы" and every status change refreshes the
// picture, the tooltip (the state in words) and the status lines, and, when the configuration
// turns them on (NotifyConnections=1), shows a desktop notification for a connection lost or
// back. Where the desktop has no notification area, the log gets the line
// "Нет области уведомлений: значок VELKARO не показан" once and the gateway runs on without an
// icon. The icon leaves the tray when the object goes.
//
// The tray stays live while a dialog or a message box shows: each runs its nested event loop
// modal to its own parent alone (the dialogs have none), so the icon's menu pops up, its commands
// run by the rules of ui/operator_commands.h, a double click works and the status display goes
// on. The manual and the log editor are the desktop's programs; when they cannot be started, a
// message box says why and names the file.
//
// Main thread only. gateway, clock, boxes and desktop must outlive the object.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "base/clock.h"
#include "ui/connection_notices.h"
#include "ui/qt/desktop.h"
#include "ui/qt/message_boxes.h"
#include "ui/qt/tray_icon.h"
#include "ui/qt/tray_menu.h"
#include "ui/operator_commands.h"

namespace velkaro {
class Gateway;
}

namespace velkaro::ui::qt {

class AboutBox;
class LogView;
class SettingsDialog;

class OperatorInterface final : private OperatorWindows {
 public:
  OperatorInterface(Gateway& gateway, const Clock& clock, std::filesystem::path executable,
                    std::filesystem::path configPath, MessageBoxes& boxes, Desktop& desktop);
  ~OperatorInterface();
  OperatorInterface(const OperatorInterface&) = delete;
  OperatorInterface& operator=(const OperatorInterface&) = delete;

  // Puts the icon into the tray, or logs that there is no tray. Called by the gateway's start-up.
  void AddTrayIcon();
  // The status display's refresh: the tray picture and tooltip for statusFlags, the status lines,
  // and the notifications of connections lost or back.
  void RefreshStatusDisplay(uint8_t statusFlags);
  // Runs one menu command; returns when its dialog (if any) has closed.
  void Run(MenuCommand command);

  bool AboutOpen() const { return commands_.AboutOpen(); }
  bool SettingsOpen() const { return commands_.SettingsOpen(); }
  TrayMenu& Menu() { return menu_; }
  TrayIcon& Icon() { return icon_; }
  // The log window, once "Открыть протокол" has opened it.
  LogView* Log() { return log_.get(); }

 private:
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
  OperatorCommands commands_;
  TrayMenu menu_;
  TrayIcon icon_;
  ConnectionNotices notices_;
  AboutBox* about_ = nullptr;          // while it shows
  SettingsDialog* settings_ = nullptr;  // while it shows
  std::unique_ptr<LogView> log_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // for the manual's late failure
};

}  // namespace velkaro::ui::qt
