#include "ui/win32/message_boxes.h"

#include "base/text_encoding.h"

namespace velkaro::ui::win32 {

namespace {

int Show(HWND owner, std::string_view text, UINT type) {
  // Not task-modal: that would disable the tray's window and every dialog of the thread.
  return MessageBoxW(owner, WideFromUtf8(text).c_str(), L"VELKARO", type | MB_SETFOREGROUND);
}

}  // namespace

bool SystemMessageBoxes::AskYesNo(HWND owner, std::string_view text) {
  return Show(owner, text, MB_YESNO | MB_ICONWARNING) == IDYES;
}

void SystemMessageBoxes::Warn(HWND owner, std::string_view text) { Show(owner, text, MB_OK | MB_ICONWARNING); }

void SystemMessageBoxes::Fail(HWND owner, std::string_view text) { Show(owner, text, MB_OK | MB_ICONERROR); }

}  // namespace velkaro::ui::win32
