#include "program/message_box_notice.h"

#include <windows.h>

#include <string>

namespace velkaro {

namespace {

std::wstring Wide(std::string_view utf8) {
  std::wstring text(utf8.size(), L'\0');
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(),
                                         static_cast<int>(text.size()));
  text.resize(static_cast<size_t>(std::max(length, 0)));
  return text;
}

void Show(std::string_view textUtf8, UINT icon) {
  MessageBoxW(nullptr, Wide(textUtf8).c_str(), L"VELKARO", MB_OK | icon | MB_SETFOREGROUND | MB_TASKMODAL);
}

}  // namespace

void MessageBoxNotice::Warning(std::string_view textUtf8) { Show(textUtf8, MB_ICONWARNING); }

void MessageBoxNotice::Error(std::string_view textUtf8) { Show(textUtf8, MB_ICONERROR); }

}  // namespace velkaro
