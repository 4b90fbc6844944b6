#include "ui/win32/tray_icon.h"

#include <algorithm>

#include "base/text_encoding.h"
#include "ui/win32/picture_resources.h"

namespace velkaro::ui::win32 {

namespace {

// The picture at the tray's icon size, from the icon of 16 and 32 pixels that fits it best.
HICON LoadPicture(int index) {
  return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(VELKARO_TRAY_PICTURE_0 + index),
                                       IMAGE_ICON, GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON),
                                       LR_DEFAULTCOLOR));
}

}  // namespace

bool ShellNotifyArea::Notify(DWORD message, const NOTIFYICONDATAW& data) {
  return Shell_NotifyIconW(message, const_cast<NOTIFYICONDATAW*>(&data)) != FALSE;
}

TrayIcon::TrayIcon(HWND window, NotifyArea& area) : area_(area) {
  for (int i = 0; i < static_cast<int>(pictures_.size()); ++i) pictures_[static_cast<size_t>(i)] = LoadPicture(i);
  data_.cbSize = sizeof data_;
  data_.hWnd = window;
  data_.uID = 0;
  data_.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  data_.uCallbackMessage = kTrayIconMessage;
  data_.hIcon = pictures_[static_cast<size_t>(kStartTrayPicture)];
  const std::wstring tip = WideFromUtf8(kTrayToolTip);
  std::copy(tip.begin(), tip.end(), data_.szTip);
}

TrayIcon::~TrayIcon() {
  Remove();
  for (const HICON picture : pictures_)
    if (picture != nullptr) DestroyIcon(picture);
}

bool TrayIcon::Add() {
  data_.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  shown_ = area_.Notify(NIM_ADD, data_);
  return shown_;
}

void TrayIcon::Remove() {
  if (!shown_) return;
  NOTIFYICONDATAW removal{};
  removal.cbSize = sizeof removal;
  removal.hWnd = data_.hWnd;
  removal.uID = data_.uID;
  // An icon the shell no longer shows (Explorer ended) is gone all the same.
  static_cast<void>(area_.Notify(NIM_DELETE, removal));
  shown_ = false;
}

void TrayIcon::UpdateTrayIcon(TrayPicture picture) {
  if (chosen_ == picture) return;
  chosen_ = picture;
  data_.hIcon = pictures_[static_cast<size_t>(picture)];
  Modify(NIF_ICON);
}

void TrayIcon::SetToolTip(std::string_view text) {
  std::wstring tip = WideFromUtf8(text);
  tip.resize(std::min(tip.size(), std::size(data_.szTip) - 1));
  if (tip == data_.szTip) return;
  std::fill(std::begin(data_.szTip), std::end(data_.szTip), L'\0');
  std::copy(tip.begin(), tip.end(), data_.szTip);
  Modify(NIF_TIP);
}

void TrayIcon::Modify(UINT flags) {
  if (!shown_) return;
  data_.uFlags = flags;
  // A refused change leaves the icon as it was; the next change, or the shell's TaskbarCreated,
  // brings the whole icon again.
  static_cast<void>(area_.Notify(NIM_MODIFY, data_));
  data_.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
}

}  // namespace velkaro::ui::win32
