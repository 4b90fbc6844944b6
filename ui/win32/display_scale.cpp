/*
 * Works out the DPI a window is laid out for and the dialog font's size at that DPI. Newer user32
 * functions are looked up by name at run time, and static locals hold each lookup so it runs only
 * once. Where a function is absent, the system DPI from the screen DC serves.
 */
#include "ui/win32/display_scale.h"

namespace velkaro::ui::win32 {

namespace {

// A function that user32 lacks yields null, which callers test before calling.
template <typename Function>
Function User32Function(const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), name)));
}

}  // namespace

int WindowDpi(HWND window) {
  using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
  static const auto getDpiForWindow = User32Function<GetDpiForWindowFunction>("GetDpiForWindow");
  // A zero from GetDpiForWindow falls back to the screen's LOGPIXELSY.
  if (getDpiForWindow != nullptr && window != nullptr) {
    if (const UINT dpi = getDpiForWindow(window); dpi != 0) return static_cast<int>(dpi);
  }
  const HDC screen = GetDC(nullptr);
  const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : kDesignDpi;
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  // The result is never zero or negative, since it is used as a divisor in scaling.
  return dpi > 0 ? dpi : kDesignDpi;
}

// At 96 dpi, 8 points is MulDiv(8, 96, 72) = 11, giving -11, or -9 with shrink 2; at 144 dpi it is
// 16 minus Scaled(2, 144) = 3, giving -13.
int DialogFontHeight(int dpi, int shrink) { return -(MulDiv(kDialogFontPoints, dpi, 72) - Scaled(shrink, dpi)); }

HFONT CreateDialogFont(int dpi, int shrink) {
  return CreateFontW(DialogFontHeight(dpi, shrink), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS,
                     kDialogFontFace);
}

void KeepDialogLayoutOwn(HWND dialog) {
  // DDC_DISABLE_ALL for both the mask and the values (Windows 10, version 1703).
  constexpr int kDisableAll = 0x0001 | 0x0002 | 0x0004;
  using SetBehaviorFunction = BOOL(WINAPI*)(HWND, int, int);
  static const auto setBehavior = User32Function<SetBehaviorFunction>("SetDialogDpiChangeBehavior");
  if (setBehavior != nullptr) setBehavior(dialog, kDisableAll, kDisableAll);
}

}  // namespace velkaro::ui::win32
