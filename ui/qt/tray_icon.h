// The gateway's icon in the desktop's notification area: one of the four pictures of
// ui/tray_picture.h, the tooltip "VELKARO", the menu opened on the right button's press and the
// default command run by a double click.
//
// The icon is created hidden with the start picture; Show puts it into the tray, and it leaves
// the tray when the object goes. Main thread only; the menu must outlive the icon.
#pragma once

#include <QSystemTrayIcon>
#include <array>
#include <functional>
#include <optional>

#include "ui/tray_picture.h"

class QMenu;

namespace velkaro::ui {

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
  // The picture chosen last through UpdateTrayIcon; none before the first call.
  std::optional<TrayPicture> ShownPicture() const { return shown_; }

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
};

}  // namespace velkaro::ui
