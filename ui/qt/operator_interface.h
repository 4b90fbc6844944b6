// The gateway's face on a desktop: the tray icon with its menu, and the commands behind the menu
// (the About box, the manual, the settings dialog, the log in an editor, the orderly stop).
//
// Construct it before Gateway::Start: it installs itself as the gateway's status display, so that
// the tray icon appears right after "Пуск программы" and every status change refreshes the
// picture and the status lines. Where the desktop has no notification area, the log gets the line
// "Нет области уведомлений: значок VELKARO не показан" once and the gateway runs on without an
// icon. The icon leaves the tray when the object goes.
//
// Main thread only. gateway, clock, boxes and desktop must outlive the object. The dialogs run
// modally in nested event loops, during which the gateway goes on working and the menu's
// commands can run again: a second About box or settings dialog is refused while one shows.
#pragma once

#include <cstdint>
#include <filesystem>

#include "base/clock.h"
#include "ui/qt/desktop.h"
#include "ui/qt/message_boxes.h"
#include "ui/qt/tray_icon.h"
#include "ui/qt/tray_menu.h"

namespace velkaro {
class Gateway;
}

namespace velkaro::ui {

class OperatorInterface {
 public:
  OperatorInterface(Gateway& gateway, const Clock& clock, std::filesystem::path executable,
                    std::filesystem::path configPath, MessageBoxes& boxes, Desktop& desktop);
  ~OperatorInterface();
  OperatorInterface(const OperatorInterface&) = delete;
  OperatorInterface& operator=(const OperatorInterface&) = delete;

  // Puts the icon into the tray, or logs that there is no tray. Called by the gateway's start-up.
  void AddTrayIcon();
  // The status display's refresh: the tray picture for statusFlags, then the status lines.
  void RefreshStatusDisplay(uint8_t statusFlags);
  // Runs one menu command; returns when its dialog (if any) has closed.
  void Run(MenuCommand command);

  bool AboutOpen() const { return aboutOpen_; }
  bool SettingsOpen() const { return settingsOpen_; }
  TrayMenu& Menu() { return menu_; }
  TrayIcon& Icon() { return icon_; }

 private:
  void OpenAbout();
  void OpenSettings();

  Gateway& gateway_;
  const Clock& clock_;
  const std::filesystem::path executable_;
  const std::filesystem::path configPath_;
  MessageBoxes& boxes_;
  Desktop& desktop_;
  TrayMenu menu_;
  TrayIcon icon_;
  bool aboutOpen_ = false;
  bool settingsOpen_ = false;
};

}  // namespace velkaro::ui
