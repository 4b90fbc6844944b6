// The gateway's icon in the notification area (Shell_NotifyIconW): one of the four pictures of
// ui/tray_picture.h, taken from the executable's resources at the tray's icon size, with a tooltip;
// the shell reports mouse events on it to window as kTrayIconMessage, the mouse message in lParam.
//
// The icon starts with the start picture and "VELKARO" as its tooltip; Add puts it into the tray
// (again, after the shell restarted), Remove takes it out, and the destructor removes it still
// shown. Changes reach the tray only while it shows there. Main thread only; window and area must
// outlive the icon.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "ui/tray_picture.h"

namespace velkaro::ui::win32 {

// The message the shell sends for mouse events on the icon.
inline constexpr UINT kTrayIconMessage = 0x8001;

// The shell's notification area, behind an interface so that tests see every call.
class NotifyArea {
 public:
  virtual ~NotifyArea() = default;
  // Shell_NotifyIconW(message, data): true when the shell took it.
  [[nodiscard]] virtual bool Notify(DWORD message, const NOTIFYICONDATAW& data) = 0;
};

class ShellNotifyArea final : public NotifyArea {
 public:
  [[nodiscard]] bool Notify(DWORD message, const NOTIFYICONDATAW& data) override;
};

class TrayIcon {
 public:
  TrayIcon(HWND window, NotifyArea& area);
  ~TrayIcon();
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

  // Puts the icon into the tray with its present picture and tooltip; false when the shell did
  // not take it (no notification area yet).
  [[nodiscard]] bool Add();
  // Takes the icon out of the tray; nothing when it is not there.
  void Remove();
  bool Shown() const { return shown_; }

  // Loads picture into the icon; nothing happens when it is the one chosen last.
  void UpdateTrayIcon(TrayPicture picture);
  // The picture chosen last through UpdateTrayIcon; none before the first call.
  std::optional<TrayPicture> ShownPicture() const { return chosen_; }

  // The tooltip (UTF-8, at most 127 UTF-16 units are kept); nothing happens when it is unchanged.
  void SetToolTip(std::string_view text);

  // The icon as the shell is given it: window, callback message, picture and tooltip.
  const NOTIFYICONDATAW& Data() const { return data_; }

 private:
  void Modify(UINT flags);

  NotifyArea& area_;
  std::array<HICON, 4> pictures_{};
  NOTIFYICONDATAW data_{};
  std::optional<TrayPicture> chosen_;
  bool shown_ = false;
};

}  // namespace velkaro::ui::win32
