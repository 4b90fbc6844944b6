/*
 * Reads the FileVersion string of a Windows executable through the version API: the resource's
 * size, a copy of the resource, its first translation, then the string under that translation's
 * key.
 */
#include <windows.h>

#include <string>
#include <vector>

#include "base/text_encoding.h"
#include "ui/file_version.h"

namespace velkaro::ui {

std::string ReadFileVersion(const std::filesystem::path& path) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  // A size of zero means the file has no version resource or could not be read.
  if (size == 0) return "";
  std::vector<unsigned char> info(size);
  if (!GetFileVersionInfoW(path.c_str(), 0, size, info.data())) return "";

  struct Translation {
    WORD language;
    WORD codePage;
  };
  void* value = nullptr;
  UINT length = 0;
  // Only the first translation entry is used; a table shorter than one entry gives the empty text.
  if (!VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", &value, &length) || length < sizeof(Translation))
    return "";
  const auto* first = static_cast<const Translation*>(value);
  const std::string key = TranslationKey(first->language, first->codePage);
  const std::wstring query = L"\\StringFileInfo\\" + WideFromUtf8(key) + L"\\FileVersion";
  if (!VerQueryValueW(info.data(), query.c_str(), &value, &length) || length == 0) return "";
  // length counts characters, the terminating zero among them when the resource holds one.
  const std::wstring_view text(static_cast<const wchar_t*>(value), length);
  // Cutting at the first zero keeps the terminator out of the text whether or not length counted
  // it.
  return Utf8FromWide(text.substr(0, text.find(L'\0')));
}

}  // namespace velkaro::ui
