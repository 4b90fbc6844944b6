// The gateway's icon in the desktop's notification area: one of the four pictures of
// ui/tray_picture.h, the tooltip ("VELKARO" at first, then the state in words below it), the menu
// opened on the right button's press, the default command run by a double click, and the
// desktop notifications of connections lost and back.
//
// The icon is created hidden with the start picture; Show puts it into the tray, and it leaves
// the tray when the object goes. Main thread only; the menu must outlive the icon.
#pragma once

#include <QSystemTrayIcon>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ui/tray_picture.h"

class QMenu;

namespace velkaro::ui::qt {

class TrayIcon {
 public:
  TrayIcon(QMenu& menu, std::function<void()> onDoubleClick);
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

  // Whether the desktop has a notification area to show the icon in.
  static bool Available() { return QSystemTrayIcon::isSystemTrayAvailable(); }

  void Show() { icon_.show(); }

  // Loads picture into the icon; nothing happens when it is the one chosen last.
  void UpdateTrayIcon(TrayPicture picture);
  // The tooltip's text (UTF-8, lines separated by "\n").
  void SetToolTip(std::string_view text);
  // A desktop notification from the icon: a warning for a connection lost, else information.
  void ShowNotice(std::string_view text, bool warning);

  // The picture chosen last through UpdateTrayIcon; none before the first call.
  std::optional<TrayPicture> ShownPicture() const { return shown_; }
  // The text of the notification shown last; empty before the first.
  const std::string& LastNotice() const { return lastNotice_; }

  // What the icon does on a mouse event: the context request (right button press) pops the
  // menu up at the cursor at once, a double click runs onDoubleClick, anything else nothing.
  void OnActivated(QSystemTrayIcon::ActivationReason reason);

  QSystemTrayIcon& Icon() { return icon_; }

 private:
  QMenu& menu_;
  std::function<void()> onDoubleClick_;
  std::array<QIcon, 4> pictures_;
  QSystemTrayIcon icon_;
  std::optional<TrayPicture> shown_;
  std::string lastNotice_;
};

}  // namespace velkaro::ui::qt
