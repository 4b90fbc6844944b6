/*
 * Writes and deletes the registry entries through which COM finds a simulated OPC server by its
 * ProgID. ClassIdOfProgId hashes the ProgID's UTF-8 bytes twice with FNV-1a into the sixteen bytes
 * of a GUID, so one text always yields the same class. ClassIdText formats that GUID as a braced
 * string for key names and values. RegisterProgId writes six default values under the ProgID and
 * class keys, and UnregisterProgId deletes both trees.
 */
#include "tools/opcsim/com/com_registration.h"

#include <windows.h>
#include <objbase.h>

#include <cstdint>
#include <cstring>

#include "base/text_encoding.h"

namespace velkaro::opcsim::com {

namespace {

// Every key below is relative to this prefix under the chosen root.
constexpr wchar_t kClasses[] = L"Software\\Classes\\";

// 64-bit FNV-1a: each byte is XORed in and then multiplied by the FNV prime, wrapping modulo 2^64;
// the seed takes the place of the usual offset basis.
uint64_t Fnv1a(std::string_view text, uint64_t seed) {
  uint64_t hash = seed;
  for (const unsigned char c : text) hash = (hash ^ c) * 0x100000001B3ull;
  return hash;
}

std::wstring ClassIdText(std::string_view progIdUtf8) {
  const GUID classId = ClassIdOfProgId(progIdUtf8);
  wchar_t text[40] = {};
  // The braced form is 38 characters plus its terminator, which fits in the 40-character buffer.
  StringFromGUID2(classId, text, 40);
  return text;
}

// Sets the default value (valueName null) or a named value of the key below the classes root.
long SetText(HKEY root, const std::wstring& key, const wchar_t* valueName, const std::wstring& value) {
  HKEY handle = nullptr;
  // Creates any missing keys along the path and opens the last one for setting values only.
  long error = RegCreateKeyExW(root, (kClasses + key).c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle, nullptr);
  if (error != ERROR_SUCCESS) return error;
  error = RegSetValueExW(handle, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                         static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(handle);
  return error;
}

long DeleteTree(HKEY root, const std::wstring& key) {
  const long error = RegDeleteTreeW(root, (kClasses + key).c_str());
  // A key that is already gone counts as success, so unregistering twice, or before any
  // registration, returns zero.
  return error == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : error;
}

HKEY RootOf(RegistrationScope scope) {
  return scope == RegistrationScope::AllUsers ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

}  // namespace

GUID ClassIdOfProgId(std::string_view progIdUtf8) {
  const uint64_t high = Fnv1a(progIdUtf8, 0xCBF29CE484222325ull ^ 0x76656C6B61726Full);  // "velkaro"
  // Seeding the second pass with the first hash makes the two halves differ even though both read
  // the same text.
  const uint64_t low = Fnv1a(progIdUtf8, high);
  GUID classId{};
  // The first half fills Data1, Data2 and Data3 in the machine's byte order, and the second half
  // fills Data4.
  std::memcpy(&classId, &high, 8);
  std::memcpy(reinterpret_cast<unsigned char*>(&classId) + 8, &low, 8);
  classId.Data3 = static_cast<unsigned short>((classId.Data3 & 0x0FFF) | 0x8000);   // version 8: made by us
  classId.Data4[0] = static_cast<unsigned char>((classId.Data4[0] & 0x3F) | 0x80);  // the RFC 4122 variant
  return classId;
}

long RegisterProgId(std::string_view progIdUtf8, const std::wstring& executablePath,
                    const std::vector<std::string>& serveOptions, RegistrationScope scope) {
  const HKEY root = RootOf(scope);
  const std::wstring progId = WideFromUtf8(progIdUtf8);
  const std::wstring classKey = L"CLSID\\" + ClassIdText(progIdUtf8);
  const std::wstring description = L"VELKARO simulated OPC server " + progId;
  std::wstring command = L"\"" + executablePath + L"\" serve " + progId;
  // Only an option that contains a space is quoted: "x" becomes " x" and "a b" becomes " \"a b\"".
  for (const std::string& option : serveOptions)
    command +=
        option.find(' ') == std::string::npos ? L" " + WideFromUtf8(option) : L" \"" + WideFromUtf8(option) + L"\"";
  // All six writes run while the list is built, before any result is checked, so a failure does
  // not stop the later writes; the first error in list order is returned.
  for (long error :
       {SetText(root, progId, nullptr, description),
        SetText(root, progId + L"\\CLSID", nullptr, ClassIdText(progIdUtf8)),
        SetText(root, progId + L"\\OPC\\Vendor", nullptr, L"VELKARO"), SetText(root, classKey, nullptr, description),
        SetText(root, classKey + L"\\ProgID", nullptr, progId),
        SetText(root, classKey + L"\\LocalServer32", nullptr, command)})
    if (error != ERROR_SUCCESS) return error;
  return ERROR_SUCCESS;
}

long UnregisterProgId(std::string_view progIdUtf8, RegistrationScope scope) {
  // Both trees are deleted whatever the first result, and an error on the ProgID takes precedence
  // over one on the class.
  const long progIdError = DeleteTree(RootOf(scope), WideFromUtf8(progIdUtf8));
  const long classError = DeleteTree(RootOf(scope), L"CLSID\\" + ClassIdText(progIdUtf8));
  return progIdError != ERROR_SUCCESS ? progIdError : classError;
}

}  // namespace velkaro::opcsim::com
