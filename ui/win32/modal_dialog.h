// A modal dialog built in code: its client area and its controls are given in pixels at 96 dpi
// (the dialogs were laid out so) and scaled to the DPI of the monitor the dialog shows on, again
// whenever it moves to a monitor of another DPI. The font is the dialogs' own (display_scale.h).
//
// Run shows the dialog centred on the monitor under the cursor and runs its nested message loop:
// every other window of the thread (the tray's hidden window, other dialogs) goes on receiving
// its messages meanwhile. Escape and the title bar's close button end the run with IDCANCEL;
// F1 anywhere in the dialog calls OnHelp.
//
// Controls are made in the order of the table given to the constructor, which is their tab order
// among those with WS_TABSTOP; put labels and group boxes after them, so that they lie beneath.
// A control of fixed size whose caption would not fit whole in the dialogs' font gets a font up to
// two pixels smaller (CaptionFits): the sizes were laid out for MS Sans Serif, and a system that
// maps the dialogs' font to a wider face still shows every caption whole.
// Main thread only; the object must outlive its run.
#pragma once

#include <windows.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace velkaro::ui::win32 {

class ModalDialog {
 public:
  // A control: its identifier, window class and styles, its caption (UTF-8; empty for edits and
  // lists) and its place in the client area at 96 dpi. A width of 0 sizes the control to its
  // caption on one line; a height of 0 to its caption wrapped at the width.
  struct Control {
    int id;
    const wchar_t* windowClass;
    DWORD style;
    DWORD exStyle;
    std::string caption;
    int left;
    int top;
    int width;
    int height;
  };

  ModalDialog(const ModalDialog&) = delete;
  ModalDialog& operator=(const ModalDialog&) = delete;
  virtual ~ModalDialog();

  // Shows the dialog with owner (none: the dialog has a task-bar button of its own) and returns
  // when it has ended: the result given to End, or -1 when the dialog could not be made.
  INT_PTR Run(HWND owner);
  // The dialog's window while it shows, else null.
  HWND Handle() const { return handle_; }
  // Ends the run with result; nothing when the dialog does not show.
  void End(INT_PTR result);
  // The control's window while the dialog shows.
  HWND Item(int id) const { return GetDlgItem(handle_, id); }

 protected:
  ModalDialog(std::string_view caption, int clientWidth, int clientHeight, std::vector<Control> controls);

  // The controls exist and have their captions; the dialog is not shown yet.
  virtual void OnCreate() {}
  // WM_COMMAND of a control (IDCANCEL is handled before).
  virtual void OnCommand(int id, int notification) = 0;
  // F1 was pressed in the dialog.
  virtual void OnHelp() {}
  // Any other message; true when handled, result being the dialog procedure's answer.
  virtual bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result);

  std::string ItemText(int id) const;
  void SetItemText(int id, std::string_view utf8) const;
  int Dpi() const { return dpi_; }

 private:
  static INT_PTR CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR Dispatch(UINT message, WPARAM wParam, LPARAM lParam);
  void CreateControls();
  // Places every control and sizes the window for dpi; keeps the window's top left corner.
  void Layout(int dpi);
  void CentreOnDesktop();

  const std::wstring caption_;
  const int clientWidth_;
  const int clientHeight_;
  const std::vector<Control> controls_;
  HWND handle_ = nullptr;
  static constexpr int kFontSizes = 3;  // the dialogs' font and two sizes smaller
  std::array<HFONT, kFontSizes> fonts_{};
  int dpi_ = 96;
};

// Whether caption shows whole in control (a label, a check box, a button or a group box) of
// width x height pixels, in font: a wrapped label by its lines' height, the others by the width
// the caption takes beside a check box's box or inside a button's or a group box's frame.
bool CaptionFits(HWND control, HFONT font, const std::wstring& caption, int width, int height);

}  // namespace velkaro::ui::win32
