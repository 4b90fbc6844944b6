#include "ui/win32/modal_dialog.h"

#include <commctrl.h>

#include <utility>

#include "base/text_encoding.h"
#include "ui/win32/display_scale.h"
#include "ui/win32/picture_resources.h"

namespace velkaro::ui::win32 {

namespace {

// The dialog's template: a frame with a title bar and its close button, no controls (they are
// made in code) and no font of its own (each control gets the dialogs' font).
struct alignas(4) EmptyTemplate {
  DLGTEMPLATE frame;
  WORD menu = 0;
  WORD windowClass = 0;
  WORD title = 0;
};

// The size of text in font: on one line, or wrapped at width when width is given.
SIZE TextSize(HWND window, HFONT font, const std::wstring& text, int width) {
  RECT bounds{0, 0, width, 0};
  const HDC context = GetDC(window);
  const HGDIOBJ previous = SelectObject(context, font);
  const UINT format = DT_CALCRECT | DT_NOPREFIX | (width > 0 ? DT_WORDBREAK : DT_SINGLELINE);
  DrawTextW(context, text.empty() ? L" " : text.c_str(), -1, &bounds, format);
  SelectObject(context, previous);
  ReleaseDC(window, context);
  return {bounds.right - bounds.left, bounds.bottom - bounds.top};
}

}  // namespace

bool CaptionFits(HWND control, HFONT font, const std::wstring& caption, int width, int height) {
  const LONG style = GetWindowLongW(control, GWL_STYLE);
  wchar_t windowClass[32] = {};
  GetClassNameW(control, windowClass, 32);
  if (std::wstring_view(windowClass) == WC_STATICW) {
    if ((style & SS_TYPEMASK) == SS_LEFT || (style & SS_TYPEMASK) == SS_CENTER)  // wrapped
      return TextSize(control, font, caption, width).cy <= height;
    const SIZE text = TextSize(control, font, caption, 0);
    return text.cx <= width && text.cy <= height;
  }
  const SIZE text = TextSize(control, font, caption, 0);
  switch (style & BS_TYPEMASK) {
    case BS_GROUPBOX:  // the caption stands in the frame's top line, inset from its ends
      return text.cx + 16 <= width;
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:  // the box, a gap, the text
      return GetSystemMetrics(SM_CXMENUCHECK) + 4 + text.cx <= width && text.cy <= height;
    default:
      return text.cx + 8 <= width && text.cy + 4 <= height;
  }
}

namespace {

bool IsDropDownList(const ModalDialog::Control& control) {
  return std::wstring_view(control.windowClass) == WC_COMBOBOXW;
}

// A drop-down list's window is as high as its closed field, whose height follows the item height
// of the field (-1). That is set so that the closed list stands height pixels high, measured after
// each setting: what CB_GETITEMHEIGHT reports and what the frame adds differ between systems.
void SetClosedHeight(HWND list, int height) {
  LRESULT field = SendMessageW(list, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0);
  for (int attempt = 0; attempt < 3 && field != CB_ERR; ++attempt) {
    RECT bounds;
    GetWindowRect(list, &bounds);
    const LONG closed = bounds.bottom - bounds.top;
    if (closed == height || field + height - closed <= 0) return;
    field += height - closed;
    SendMessageW(list, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), field);
  }
}

}  // namespace

ModalDialog::ModalDialog(std::string_view caption, int clientWidth, int clientHeight, std::vector<Control> controls)
    : caption_(WideFromUtf8(caption)),
      clientWidth_(clientWidth),
      clientHeight_(clientHeight),
      controls_(std::move(controls)) {}

ModalDialog::~ModalDialog() {
  for (const HFONT font : fonts_)
    if (font != nullptr) DeleteObject(font);
}

INT_PTR ModalDialog::Run(HWND owner) {
  EmptyTemplate dialog{};
  dialog.frame.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFOREGROUND;
  const INT_PTR result = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), &dialog.frame, owner, &Procedure,
                                                 reinterpret_cast<LPARAM>(this));
  handle_ = nullptr;
  return result;
}

void ModalDialog::End(INT_PTR result) {
  if (handle_ != nullptr) EndDialog(handle_, result);
}

bool ModalDialog::OnMessage(UINT, WPARAM, LPARAM, INT_PTR&) { return false; }

std::string ModalDialog::ItemText(int id) const {
  const HWND item = Item(id);
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(item)) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(item, text.data(), static_cast<int>(text.size()))));
  return Utf8FromWide(text);
}

void ModalDialog::SetItemText(int id, std::string_view utf8) const { SetWindowTextW(Item(id), WideFromUtf8(utf8).c_str()); }

INT_PTR CALLBACK ModalDialog::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrW(window, DWLP_USER, lParam);
    reinterpret_cast<ModalDialog*>(lParam)->handle_ = window;
  }
  auto* self = reinterpret_cast<ModalDialog*>(GetWindowLongPtrW(window, DWLP_USER));
  return self != nullptr ? self->Dispatch(message, wParam, lParam) : FALSE;
}

INT_PTR ModalDialog::Dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      KeepDialogLayoutOwn(handle_);
      SetWindowTextW(handle_, caption_.c_str());
      const HICON icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(VELKARO_TRAY_PICTURE_0));
      if (icon != nullptr) SendMessageW(handle_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
      CreateControls();
      Layout(WindowDpi(handle_));
      CentreOnDesktop();
      OnCreate();
      // The controls came after the system chose where the focus goes: the first in the tab order.
      if (const HWND first = GetNextDlgTabItem(handle_, nullptr, FALSE); first != nullptr) SetFocus(first);
      return FALSE;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDCANCEL) {
        End(IDCANCEL);
        return TRUE;
      }
      OnCommand(LOWORD(wParam), HIWORD(wParam));
      return TRUE;
    case WM_HELP:
      OnHelp();
      return TRUE;
    case WM_DPICHANGED: {
      const auto* suggested = reinterpret_cast<const RECT*>(lParam);
      SetWindowPos(handle_, nullptr, suggested->left, suggested->top, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      Layout(HIWORD(wParam));
      return TRUE;
    }
    default: {
      INT_PTR result = FALSE;
      return OnMessage(message, wParam, lParam, result) ? result : FALSE;
    }
  }
}

void ModalDialog::CreateControls() {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  for (const Control& control : controls_) {
    CreateWindowExW(control.exStyle, control.windowClass, WideFromUtf8(control.caption).c_str(),
                    WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | control.style, 0, 0, 0, 0, handle_,
                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(control.id)), instance, nullptr);
  }
}

void ModalDialog::Layout(int dpi) {
  dpi_ = dpi;
  std::array<HFONT, kFontSizes> previous = fonts_;
  for (int shrink = 0; shrink < kFontSizes; ++shrink) fonts_[static_cast<size_t>(shrink)] = CreateDialogFont(dpi, shrink);
  for (const Control& control : controls_) {
    const HWND item = Item(control.id);
    const std::wstring caption = WideFromUtf8(control.caption);
    int width = Scaled(control.width, dpi);
    int height = Scaled(control.height, dpi);
    HFONT font = fonts_[0];
    if (control.width == 0 || control.height == 0) {
      const SIZE text = TextSize(item, font, caption, width);
      if (control.width == 0) width = text.cx;
      height = text.cy;
    } else if (!caption.empty()) {
      // A control of fixed size takes a font up to two pixels smaller where its caption would not
      // fit whole in the dialogs' font.
      for (const HFONT candidate : fonts_) {
        font = candidate;
        if (CaptionFits(item, font, caption, width, height)) break;
      }
    }
    SendMessageW(item, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    const int left = Scaled(control.left, dpi);
    const int top = Scaled(control.top, dpi);
    if (IsDropDownList(control)) {
      // The window's height while the list is dropped down: room for the five items.
      SetWindowPos(item, nullptr, left, top, width, height * 8, SWP_NOZORDER | SWP_NOACTIVATE);
      SetClosedHeight(item, height);
    } else {
      SetWindowPos(item, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    }
  }
  for (const HFONT font : previous)
    if (font != nullptr) DeleteObject(font);

  // The frame around the client area, as the window has it at this DPI.
  RECT window;
  RECT client;
  GetWindowRect(handle_, &window);
  GetClientRect(handle_, &client);
  const int frameWidth = (window.right - window.left) - client.right;
  const int frameHeight = (window.bottom - window.top) - client.bottom;
  SetWindowPos(handle_, nullptr, 0, 0, Scaled(clientWidth_, dpi) + frameWidth, Scaled(clientHeight_, dpi) + frameHeight,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  InvalidateRect(handle_, nullptr, TRUE);
}

void ModalDialog::CentreOnDesktop() {
  POINT cursor{};
  GetCursorPos(&cursor);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (!GetMonitorInfoW(MonitorFromPoint(cursor, MONITOR_DEFAULTTOPRIMARY), &monitor)) return;
  RECT window;
  GetWindowRect(handle_, &window);
  const RECT& area = monitor.rcWork;
  const int left = area.left + ((area.right - area.left) - (window.right - window.left)) / 2;
  const int top = area.top + ((area.bottom - area.top) - (window.bottom - window.top)) / 2;
  SetWindowPos(handle_, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace velkaro::ui::win32
