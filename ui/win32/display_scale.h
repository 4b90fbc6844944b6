// The display's scale for windows laid out in pixels at 96 dpi, and the font of the dialogs.
//
// The program is aware of each monitor's DPI (its manifest says so): a window is laid out for the
// DPI of the monitor it stands on, and again when it moves to another (WM_DPICHANGED). Functions
// that newer Windows versions brought are looked up at run time, so that the program still starts
// where they are missing (the system DPI then serves). Main thread only.
#pragma once

#include <windows.h>

namespace velkaro::ui {

inline constexpr int kDesignDpi = 96;

// The DPI of the monitor window stands on (of the system where Windows cannot tell).
int WindowDpi(HWND window);

// designPixels, laid out at 96 dpi, at dpi; rounded to the nearest pixel.
inline int Scaled(int designPixels, int dpi) { return MulDiv(designPixels, dpi, kDesignDpi); }

// The dialogs' font at dpi: Tahoma, the Windows dialog font with Cyrillic letters on every Windows
// version, of 10 pixels at 96 dpi. The controls' fixed sizes were laid out for MS Sans Serif of 8
// points; Tahoma of that size is wider and would clip "Received from TCP" and the wrapped label
// of the OPC group, at 10 pixels every caption fits (as the Qt dialogs' font of 10 pixels does).
// The caller owns the font (DeleteObject).
inline constexpr wchar_t kDialogFontFace[] = L"Tahoma";
inline constexpr int kDialogFontPixels = 10;
HFONT CreateDialogFont(int dpi);

// Leaves a dialog's layout at a DPI change to its own WM_DPICHANGED handler: without this the
// dialog manager would scale the controls a second time.
void KeepDialogLayoutOwn(HWND dialog);

}  // namespace velkaro::ui
