// Running a dialog of the Windows interface in a test: the test acts on its shown window from
// inside its modal loop; once the messages the act posted are handled, a dialog still showing is
// ended with kEndedByTest, so that a test tells a dialog that closed itself from one that stayed.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/ui/win32/modal_loop.h"
#include "ui/win32/display_scale.h"
#include "ui/win32/modal_dialog.h"

namespace velkaro::test {

inline constexpr INT_PTR kEndedByTest = 0x7E57;

inline INT_PTR RunDialog(ui::win32::ModalDialog& dialog, const std::function<void(HWND)>& act) {
  UINT_PTR end = 0;
  const UINT_PTR start = WhenLoopRuns([&] {
    act(dialog.Handle());
    end = WhenLoopRuns([&dialog] {
      if (IsWindowVisible(dialog.Handle())) dialog.End(kEndedByTest);
    });
  });
  const INT_PTR result = dialog.Run(nullptr);
  Cancel(start);
  Cancel(end);
  return result;
}

// A place laid out at 96 dpi, at the DPI the dialog shows with.
inline Place Scaled(HWND dialog, Place design) {
  const int dpi = ui::win32::WindowDpi(dialog);
  return {ui::win32::Scaled(design.left, dpi), ui::win32::Scaled(design.top, dpi), ui::win32::Scaled(design.width, dpi),
          ui::win32::Scaled(design.height, dpi)};
}

// The dialog's frame as laid out: its caption, its client area (at 96 dpi) and a title bar with
// the close button only, its size fixed.
inline void ExpectFrame(HWND dialog, const std::wstring& caption, int clientWidth, int clientHeight) {
  EXPECT_EQ(WindowText(dialog), caption);
  RECT client;
  GetClientRect(dialog, &client);
  const Place size = Scaled(dialog, {0, 0, clientWidth, clientHeight});
  EXPECT_EQ(client.right, size.width);
  EXPECT_EQ(client.bottom, size.height);
  const LONG style = GetWindowLongW(dialog, GWL_STYLE);
  EXPECT_TRUE(style & WS_SYSMENU);
  EXPECT_FALSE(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME));
}

// The size text takes in the control's font: on one line, or wrapped at width when it is given.
inline SIZE TextExtent(HWND control, const std::wstring& text, int width = 0) {
  RECT bounds{0, 0, width, 0};
  const HDC context = GetDC(control);
  const HGDIOBJ previous = SelectObject(context, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
  DrawTextW(context, text.c_str(), -1, &bounds, DT_CALCRECT | DT_NOPREFIX | (width > 0 ? DT_WORDBREAK : DT_SINGLELINE));
  SelectObject(context, previous);
  ReleaseDC(control, context);
  return {bounds.right, bounds.bottom};
}

}  // namespace velkaro::test
