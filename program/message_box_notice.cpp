/*
 * Shows each gateway notice as a task-modal Windows message box titled VELKARO, blocking until Ok;
 * warnings and errors differ only in their icon.
 */
#include "program/message_box_notice.h"

#include <windows.h>

#include <string>

#include "base/text_encoding.h"

namespace velkaro {

namespace {

void Show(std::string_view textUtf8, UINT icon) {
  MessageBoxW(nullptr, WideFromUtf8(textUtf8).c_str(), L"VELKARO", MB_OK | icon | MB_SETFOREGROUND | MB_TASKMODAL);
}

}  // namespace

void MessageBoxNotice::Warning(std::string_view textUtf8) { Show(textUtf8, MB_ICONWARNING); }

void MessageBoxNotice::Error(std::string_view textUtf8) { Show(textUtf8, MB_ICONERROR); }

}  // namespace velkaro
