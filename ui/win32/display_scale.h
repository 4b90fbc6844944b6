// The display's scale for windows laid out in pixels at 96 dpi, and the font of the dialogs.
//
// The program is aware of each monitor's DPI (its manifest says so): a window is laid out for the
// DPI of the monitor it stands on, and again when it moves to another (WM_DPICHANGED). Functions
// that newer Windows versions brought are looked up at run time, so that the program still starts
// where they are missing (the system DPI then serves). Main thread only.
#pragma once

#include <windows.h>

namespace velkaro::ui::win32 {

inline constexpr int kDesignDpi = 96;

// The DPI of the monitor window stands on (of the system where Windows cannot tell).
int WindowDpi(HWND window);

// designPixels, laid out at 96 dpi, at dpi; rounded to the nearest pixel.
inline int Scaled(int designPixels, int dpi) { return MulDiv(designPixels, dpi, kDesignDpi); }

// The dialogs' font at dpi: "MS Shell Dlg" of 8 points, which Windows maps to Microsoft Sans Serif,
// the MS Sans Serif family the dialogs were laid out for; smaller by shrink pixels (at 96 dpi)
// for a caption that would not fit its control otherwise. The caller owns the font (DeleteObject).
inline constexpr wchar_t kDialogFontFace[] = L"MS Shell Dlg";
inline constexpr int kDialogFontPoints = 8;
HFONT CreateDialogFont(int dpi, int shrink = 0);
// The height of that font, in the LOGFONT's terms (negative: the character height in pixels).
int DialogFontHeight(int dpi, int shrink = 0);

// Leaves a dialog's layout at a DPI change to its own WM_DPICHANGED handler: without this the
// dialog manager would scale the controls a second time.
void KeepDialogLayoutOwn(HWND dialog);

}  // namespace velkaro::ui::win32
